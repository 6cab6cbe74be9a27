/*
 * Drives SimDevice directly, with no process or terminal. Control lines change its state, and
 * NextFrame returns the text of the frame for a given time in milliseconds, or empty text while it
 * is silent. The tests check how control lines are parsed and answered, that a held pH stays until
 * drift, and that silence ends on resume with a stream the program's FrameReceiver accepts. They
 * also check that a stuck CO2 output drives the pH up to a ceiling, and that ControlLines splits
 * input pieces of any size into lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/frame_receiver.h"
#include "link/status_frame.h"
#include "qeb01-sim/sim_device.h"

namespace qeb::sim {
namespace {

// Splits on CRLF. Text after the last CRLF is dropped, so a line counts only if a CRLF ends it.
std::vector<std::string> Lines(const std::string& frame) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = frame.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(frame.substr(start, end - start));
    }
    return lines;
}

// The pH line of the frame the device sends next, after any marker.
std::string NextPh(SimDevice& device, std::int64_t nowMs) {
    const std::string frame = device.NextFrame(nowMs);
    // A frame may begin with the marker line, and skipping it leaves the pH as the first line.
    const std::size_t start =
        frame.starts_with(SimDevice::kMarkerLine) ? SimDevice::kMarkerLine.size() : 0;
    return frame.substr(start, frame.find("\r\n", start) - start);
}

// Parsing ignores case and extra blanks, strips a trailing CR and accepts a point or a comma, and
// replies show two decimals: 6.5 gives 6,50 and 9 gives 9,00. Values above 9,99 or with three
// decimals are refused, a bare ph counts as unknown, and a control byte is echoed escaped as \x01.
TEST(SimControl, LinesAreUnderstoodOrRefusedWithAReason) {
    const struct {
        const char* line;
        bool understood;
        const char* message;
    } cases[] = {
        {"ph 7,45", true, "pH held at 7,45"},
        {"  PH   6.5 \r", true, "pH held at 6,50"},
        {"ph 9", true, "pH held at 9,00"},
        {"ph 0,05", true, "pH held at 0,05"},
        {"ph 10", false, "ph needs a value from 0,00 to 9,99, e.g. \"ph 7,45\""},
        {"ph 7,455", false, "ph needs a value from 0,00 to 9,99, e.g. \"ph 7,45\""},
        {"ph -1", false, "ph needs a value from 0,00 to 9,99, e.g. \"ph 7,45\""},
        {"ph", false,
         "unknown control line \"ph\" (known: ph 7,45 | drift | silent | resume | co2 stuck | co2 "
         "ok)"},
        {"drift", true, nullptr},
        {"silent", true, "silent: no frames until \"resume\""},
        {"resume", true, "sending frames again"},
        {"co2   stuck", true, "CO2 output stuck on, the pH keeps rising (an empty cylinder)"},
        {"co2 ok", true, "CO2 output working again"},
        {"", true, ""},
        {" \t ", true, ""},
        {"co2", false, nullptr},
        {"silent now", false, nullptr},
        {"  bogus\x01 line ", false,
         "unknown control line \"bogus\\x01 line\" (known: ph 7,45 | drift | silent | resume | "
         "co2 stuck | co2 ok)"},
    };
    for (const auto& c : cases) {
        SimDevice device;
        // A fresh device per case keeps a held pH or silence from one line from affecting the
        // next.
        const ControlResult result = device.Control(c.line);
        EXPECT_EQ(result.understood, c.understood) << c.line;
        // A null expected message only requires that some explanation is given.
        if (c.message != nullptr) {
            EXPECT_EQ(result.message, c.message) << c.line;
        } else {
            EXPECT_FALSE(result.message.empty()) << c.line;
        }
    }
}

TEST(SimControl, AHeldPhStaysUntilDriftLetsItGo) {
    SimDevice device(3);
    ASSERT_TRUE(device.Control("ph 7,45").understood);
    std::int64_t nowMs = 0;
    // Fifty frames, one second apart, all carry the held value.
    for (int i = 0; i < 50; ++i, nowMs += 1000) {
        ASSERT_EQ(NextPh(device, nowMs), "7,45") << "frame " << i;
    }
    EXPECT_TRUE(device.OutCO2()) << "7,45 is above the range: the controller doses";
    ASSERT_TRUE(device.Control("drift").understood);
    std::vector<std::string> seen;
    for (int i = 0; i < 50; ++i, nowMs += 1000) {
        seen.push_back(NextPh(device, nowMs));
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), "7,45"), 50) << "it wanders from there";
    // The test expects the first frame after drift to still show 7,45, and the pH must not stay
    // there for all 50 frames.
    EXPECT_EQ(seen.front(), "7,45");
}

TEST(SimControl, SilentSendsNothingUntilResume) {
    SimDevice device;
    // A frame is sent before going silent, so the resumed frame continues a stream that was
    // interrupted.
    EXPECT_FALSE(device.NextFrame(0).empty());
    device.Control("silent");
    EXPECT_TRUE(device.IsSilent());
    for (std::int64_t nowMs = 1000; nowMs < 60'000; nowMs += 1000) {
        ASSERT_EQ(device.NextFrame(nowMs), "");
    }
    device.Control("resume");
    const std::string expected = device.FrameText();
    const std::string frame = device.NextFrame(60'000);
    EXPECT_EQ(frame, expected) << "no marker of its own: the last frame's marker line leads it";
    // The stream goes on where it stopped: the program's receiver takes it up again.
    link::FrameReceiver receiver;
    // The receiver gets a marker line, the resumed frame and the one after it, as the stream would
    // carry them across the gap.
    receiver.Append(std::string(SimDevice::kMarkerLine) + frame + device.NextFrame(61'000));
    EXPECT_TRUE(link::IsAcceptable(receiver.CurrentStatus()));
}

TEST(SimControl, AStuckCo2OutputIsOnWhileThePhKeepsRising) {
    SimDevice device(11);
    device.Control("ph 7,00");
    // One frame at 7,00 sets the starting point, and drift releases the held pH so the stuck
    // output can move it.
    device.NextFrame(0);
    device.Control("drift");
    device.Control("co2 stuck");
    EXPECT_TRUE(device.OutCO2()) << "on even inside the range";
    int previous = device.PhCents();
    std::int64_t nowMs = 1000;
    for (int i = 0; i < 2000; ++i, nowMs += 1000) {
        const std::vector<std::string> lines = Lines(device.NextFrame(nowMs));
        // Each frame has twelve lines. Index 7 is OutCO2 in StatusFrame's field order: pH,
        // minimum, maximum, ppm, KH, alarm, O2 output, CO2 output, and so on.
        ASSERT_EQ(lines.size(), 12u);
        ASSERT_EQ(lines[7], "1") << "OutCO2 on in frame " << i;
        // The pH may stay the same or rise but never falls, and never passes the ceiling. 2000
        // frames are enough for it to reach that ceiling.
        ASSERT_GE(device.PhCents(), previous) << "never falls while the cylinder is empty";
        ASSERT_LE(device.PhCents(), device.StuckCeilingCents());
        previous = device.PhCents();
    }
    EXPECT_EQ(device.PhCents(), device.StuckCeilingCents()) << "it levels off with the air";
    // The ceiling is 850 hundredths, that is pH 8,50.
    EXPECT_EQ(device.StuckCeilingCents(), 850);

    device.Control("co2 ok");
    // Stops as soon as the pH is back at or below the top of the range, allowing at most 2000 more
    // frames.
    for (int i = 0; i < 2000 && device.PhCents() > device.Settings().phMaxCents; ++i) {
        device.NextFrame(nowMs += 1000);
    }
    EXPECT_LE(device.PhCents(), device.Settings().phMaxCents) << "dosing brings it back down";
}

TEST(SimControl, StuckAndHeldTogetherKeepThePhHeld) {
    SimDevice device;
    device.Control("ph 6,80");
    device.Control("co2 stuck");
    // The held 6,80 wins over the stuck output, so all 20 frames show it.
    for (std::int64_t nowMs = 0; nowMs < 20'000; nowMs += 1000) {
        ASSERT_EQ(NextPh(device, nowMs), "6,80");
    }
    EXPECT_TRUE(device.OutCO2());
    EXPECT_TRUE(device.OutO2()) << "below the range the controller aerates too";
}

TEST(SimControl, ControlLinesArriveInAnyPieces) {
    const struct {
        const char* shows;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {"one line", {"ph 7,45\n"}, {"ph 7,45"}},
        {"CR LF", {"silent\r\nresume\r\n"}, {"silent", "resume"}},
        {"split anywhere", {"co", "2 st", "uck\npH", " 6\n"}, {"co2 stuck", "pH 6"}},
        {"nothing until the line ends", {"drift"}, {}},
        {"blank lines stay blank", {"\n\n"}, {"", ""}},
        {"a line without end is cut",
         {std::string(10'000, 'x'), "\n", "drift\n"},
         {std::string(ControlLines::kLineLimitChars, 'x'), "drift"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh ControlLines. Append returns only the lines that the current
        // piece completes, and text with no line end waits for later pieces. An overlong line is
        // cut to kLineLimitChars, and the line after it is read normally.
        ControlLines lines;
        std::vector<std::string> got;
        for (const std::string& piece : c.pieces) {
            for (std::string& line : lines.Append(piece)) {
                got.push_back(std::move(line));
            }
        }
        EXPECT_EQ(got, c.lines) << c.shows;
    }
}

}  // namespace
}  // namespace qeb::sim
