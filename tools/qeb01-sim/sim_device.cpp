/*
 * Simulates the pH controller seen through its serial line, with the pH held as an integer of
 * hundredths. NextFrame renders it with the settings as twelve CR LF lines, then Drift moves it
 * one step unless a control line holds it or the CO2 output is stuck. Received bytes are cut into
 * 32-digit commands, with pending digits kept across calls and dropped after a pause; Apply turns
 * each into new settings, a factory reset or a restart that silences the frames. ControlLines cuts
 * raw control input into the lines that Control obeys.
 */
#include "qeb01-sim/sim_device.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qeb::sim {
namespace {

constexpr std::string_view kSettingsCode = "11";
constexpr std::size_t kJunkShownChars = 64;
constexpr int kBrightnessMax = 100;
constexpr int kContrastMax = 25;
constexpr int kPhWholeMax = 9;  // the frame has room for one digit before the comma
constexpr int kCentsMax = 99;
constexpr int kPhCentsMax = kPhWholeMax * 100 + kCentsMax;
// 1000 tenths are 100,0 ppm, the first value shown as "100".
constexpr long long kPpmShownLimitTenths = 1000;
// Water without CO2 dosing settles near this pH against the air's CO2.
constexpr int kAirBalanceCents = 850;
constexpr std::string_view kControlHelp = "ph 7,45 | drift | silent | resume | co2 stuck | co2 ok";

// Whole numbers without the process locale.
std::string Digits(long long value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// d,dd
std::string PhText(int cents) {
    const std::string twoDigits = Digits(100 + cents % 100).substr(1);
    return Digits(cents / 100) + "," + twoDigits;
}

// Reads the three characters at position as a number; a command reaching here holds only digits,
// so every field is 0 to 999.
int Field(const std::string& command, std::size_t position) {
    int value = 0;
    std::from_chars(command.data() + position, command.data() + position + 3, value);
    return value;
}

bool AllOf(const std::string& text, char digit) {
    return std::all_of(text.begin(), text.end(), [digit](char c) { return c == digit; });
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes as a person can read them in a terminal: printable ASCII as it is, the rest as \xNN.
std::string Printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : bytes.substr(0, kJunkShownChars)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        }
    }
    if (bytes.size() > kJunkShownChars) {
        shown += "...";
    }
    return shown;
}

// Splits on spaces, tabs and CRs and lowercases ASCII letters: "  CO2  Stuck" gives co2 and stuck.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// "7,45", "7.45" or "7": the pH the frame can carry, 0,00 to 9,99.
std::optional<int> PhCentsOf(const std::string& text) {
    const std::size_t separator = text.find_first_of(",.");
    const std::string whole = text.substr(0, separator);
    std::string fraction = separator == std::string::npos ? "" : text.substr(separator + 1);
    if (whole.size() != 1 || !IsDigit(whole[0]) || fraction.size() > 2 ||
        !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
        return std::nullopt;
    }
    fraction.resize(2, '0');
    return (whole[0] - '0') * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
}

}  // namespace

// Unknown falls out of the switch to the byte count and the printable form below.
std::string ReceivedCommand::Describe() const {
    switch (kind) {
        case Kind::Settings:
            return "received settings " + bytes;
        case Kind::RejectedSettings:
            return "received settings " + bytes + " (ignored: " + reason + ")";
        case Kind::FactoryReset:
            return "received factory reset";
        case Kind::Restart:
            return "received restart";
        case Kind::Unknown:
            break;
    }
    return "received unknown " + Digits(static_cast<long long>(bytes.size())) + " bytes \"" +
           Printable(bytes) + "\"";
}

SimDevice::SimDevice(std::uint32_t seed) : m_random(seed) {
    // Starts in the middle of the range: (690 + 710) / 2 = 700 with the factory settings.
    m_phCents = (m_settings.phMinCents + m_settings.phMaxCents) / 2;
}

void SimDevice::SetPhCents(int cents) {
    m_phCents = std::clamp(cents, 0, kPhCentsMax);
}

// Computed in long double and rounded to tenths: KH 4 at 7,00 gives 120 tenths, "12,0"; at 6,00 it
// gives 1200 tenths, shown as "100".
std::string SimDevice::PpmText() const {
    if (m_settings.kh == 0) {
        return "0";
    }
    const long double ppm = 3.0L * static_cast<long double>(m_settings.kh) *
                            std::pow(10.0L, 7.0L - static_cast<long double>(m_phCents) / 100.0L);
    const long long tenths = std::llround(ppm * 10.0L);
    if (tenths >= kPpmShownLimitTenths) {
        return "100";
    }
    return Digits(tenths / 10) + "," + Digits(tenths % 10);
}

std::string SimDevice::FrameText() const {
    const std::string lines[] = {
        PhText(m_phCents),
        PhText(m_settings.phMinCents),
        PhText(m_settings.phMaxCents),
        PpmText(),
        Digits(m_settings.kh),
        Digits(m_settings.alarmCents),
        OutO2() ? "1" : "0",
        OutCO2() ? "1" : "0",
        Digits(m_settings.brightness),
        Digits(m_settings.contrast),
        " ",
        "-",
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string SimDevice::NextFrame(std::int64_t nowMs) {
    // While restarting or silent no frame is sent and the pH does not move either, since Drift
    // runs only after a frame.
    if (IsRestarting(nowMs) || m_silent) {
        return {};
    }
    std::string text;
    if (m_markerDue) {
        text = kMarkerLine;
        m_markerDue = false;
    }
    text += FrameText();
    Drift();
    return text;
}

// A slow wander between just below the range and just above it, with pauses, so that both
// outputs take their turn.
void SimDevice::Drift() {
    // A held pH is restored on every frame, even after SetPhCents.
    if (m_heldPhCents) {
        m_phCents = *m_heldPhCents;
        return;
    }
    if (m_co2Stuck) {
        // Rises 0 to 3 hundredths per frame up to the ceiling; the outer max keeps a pH already
        // above the ceiling from being pulled down, e.g. 900 against 850 stays 900.
        const int step = static_cast<int>(m_random() % 4);
        m_phCents = std::max(m_phCents, std::min(m_phCents + step, StuckCeilingCents()));
        return;
    }
    // min and max allow a range given upside down; the factory range turns at 675 and 725.
    const int low = std::min(m_settings.phMinCents, m_settings.phMaxCents) - kOvershootCents;
    const int high = std::max(m_settings.phMinCents, m_settings.phMaxCents) + kOvershootCents;
    // The raw engine output is the same on every platform; distributions are not.
    const int step = static_cast<int>(m_random() % 4);
    // The direction flips only at or beyond a bound, so the pH crosses the whole width; a step of
    // 0 is a pause.
    if (m_phCents >= high) {
        m_direction = -1;
    } else if (m_phCents <= low) {
        m_direction = 1;
    }
    SetPhCents(m_phCents + m_direction * step);
}

int SimDevice::StuckCeilingCents() const {
    // Factory settings give max(850, 710 + 15) = 850; a maximum of 9,00 gives 915.
    return std::max(kAirBalanceCents, m_settings.phMaxCents + kOvershootCents);
}

ControlResult SimDevice::Control(std::string_view line) {
    const std::vector<std::string> words = Words(line);
    // True only when the words match the expected ones one by one and in number.
    const auto is = [&words](std::initializer_list<std::string_view> expected) {
        return std::equal(words.begin(), words.end(), expected.begin(), expected.end());
    };
    if (words.empty()) {
        return {true, {}};
    }
    // Sets the present pH as well as the held one, so the next frame already shows it.
    if (words.size() == 2 && words[0] == "ph") {
        const std::optional<int> cents = PhCentsOf(words[1]);
        if (!cents) {
            return {false, "ph needs a value from 0,00 to 9,99, e.g. \"ph 7,45\""};
        }
        m_heldPhCents = *cents;
        m_phCents = *cents;
        return {true, "pH held at " + PhText(*cents)};
    }
    if (is({"drift"})) {
        m_heldPhCents.reset();
        return {true, "pH drifting from " + PhText(m_phCents)};
    }
    if (is({"silent"})) {
        m_silent = true;
        return {true, "silent: no frames until \"resume\""};
    }
    if (is({"resume"})) {
        m_silent = false;
        return {true, "sending frames again"};
    }
    if (is({"co2", "stuck"})) {
        m_co2Stuck = true;
        return {true, "CO2 output stuck on, the pH keeps rising (an empty cylinder)"};
    }
    if (is({"co2", "ok"})) {
        m_co2Stuck = false;
        return {true, "CO2 output working again"};
    }
    const std::size_t first = line.find_first_not_of(" \t\r");
    const std::size_t last = line.find_last_not_of(" \t\r");
    return {false, "unknown control line \"" + Printable(line.substr(first, last - first + 1)) +
                       "\" (known: " + std::string(kControlHelp) + ")"};
}

// A partial line stays in m_line for the next call: "ph 7" then ",45" with CR LF gives one line,
// "ph 7,45". Characters past kLineLimitChars are dropped until the next LF.
std::vector<std::string> ControlLines::Append(std::string_view bytes) {
    std::vector<std::string> lines;
    for (const char c : bytes) {
        if (c == '\n') {
            if (!m_line.empty() && m_line.back() == '\r') {
                m_line.pop_back();
            }
            lines.push_back(std::move(m_line));
            m_line.clear();
        } else if (m_line.size() < kLineLimitChars) {
            m_line += c;
        }
    }
    return lines;
}

std::vector<ReceivedCommand> SimDevice::DropStalePartial(std::int64_t nowMs) {
    // Pending digits are reported once kCommandGapMs has passed since the last byte: digits
    // received at 1000 are dropped at 1200 but kept at 1199.
    if (m_pendingDigits.empty() || nowMs - m_lastByteMs < kCommandGapMs) {
        return {};
    }
    ReceivedCommand dropped{ReceivedCommand::Kind::Unknown, std::move(m_pendingDigits), {}};
    m_pendingDigits.clear();
    return {dropped};
}

std::vector<ReceivedCommand> SimDevice::Receive(std::string_view bytes, std::int64_t nowMs) {
    // Stale digits go first, so they are never joined to the new bytes.
    std::vector<ReceivedCommand> found = DropStalePartial(nowMs);
    if (bytes.empty()) {
        return found;
    }
    m_lastByteMs = nowMs;
    std::string junk;
    const auto reportJunk = [&] {
        if (!junk.empty()) {
            found.push_back({ReceivedCommand::Kind::Unknown, std::move(junk), {}});
            junk.clear();
        }
    };
    // Non-digits and any digits they interrupt collect as junk, reported as one Unknown entry when
    // the next digit comes or the bytes end: "12a3" reports "12a" and leaves "3" pending.
    for (const char c : bytes) {
        if (!IsDigit(c)) {
            // Commands are digits only: whatever was collected is broken, and the next digit
            // starts afresh.
            junk += m_pendingDigits;
            m_pendingDigits.clear();
            junk += c;
            continue;
        }
        reportJunk();
        m_pendingDigits += c;
        // Exactly 32 digits form a command; digits after it start the next one.
        if (m_pendingDigits.size() == kCommandLengthChars) {
            found.push_back(Apply(m_pendingDigits, nowMs));
            m_pendingDigits.clear();
        }
    }
    // Digits still pending stay for a later call or DropStalePartial.
    reportJunk();
    return found;
}

// All 2s reset the settings, all 3s restart, and any other command is settings only when it ends
// in 11; the rest is Unknown.
ReceivedCommand SimDevice::Apply(const std::string& command, std::int64_t nowMs) {
    using Kind = ReceivedCommand::Kind;
    if (AllOf(command, '2')) {
        m_settings = kFactorySettings;
        return {Kind::FactoryReset, command, {}};
    }
    if (AllOf(command, '3')) {
        // The frames stop for 3000 ms and the next one starts with the marker.
        m_silentUntilMs = nowMs + kRestartSilenceMs;
        m_markerDue = true;
        return {Kind::Restart, command, {}};
    }
    if (!command.ends_with(kSettingsCode)) {
        return {Kind::Unknown, command, {}};
    }
    DeviceSettings next;
    next.brightness = Field(command, 0);
    next.contrast = Field(command, 3);
    const int phMaxWhole = Field(command, 6);
    const int phMaxCents = Field(command, 9);
    const int phMinWhole = Field(command, 12);
    const int phMinCents = Field(command, 15);
    next.alarmCents = Field(command, 18);
    next.kh = Field(command, 21);
    // Whole and hundredths fields combine: 007 and 050 give 750.
    next.phMaxCents = phMaxWhole * 100 + phMaxCents;
    next.phMinCents = phMinWhole * 100 + phMinCents;

    std::string reason;
    // Only the first failing check is reported; alarm and KH are taken as they come.
    if (next.brightness > kBrightnessMax) {
        reason = "brightness " + Digits(next.brightness) + " is above 100";
    } else if (next.contrast > kContrastMax) {
        reason = "contrast " + Digits(next.contrast) + " is above 25";
    } else if (phMaxWhole > kPhWholeMax || phMinWhole > kPhWholeMax) {
        reason = "a pH above 9,99";
    } else if (phMaxCents > kCentsMax || phMinCents > kCentsMax) {
        reason = "pH hundredths above 99";
    }
    if (!reason.empty()) {
        return {Kind::RejectedSettings, command, reason};
    }
    // Rejected commands leave every setting as it was; accepted ones replace them all.
    m_settings = next;
    return {Kind::Settings, command, {}};
}

}  // namespace qeb::sim
