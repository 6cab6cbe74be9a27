/*
 * Checks the texts, visibility flags and output pictures that ShowStatus, ShowZeros and
 * HideReadout leave on a Readout. Every case starts from the fixed frame made by Frame() and
 * changes single fields with With, so a row states only what differs. Several tests feed frames
 * into one Readout in turn, because they check what a later frame leaves as an earlier one set it.
 * The failure test fixes the order in which ShowStatus updates its elements: pH, then ppm, then
 * KH, then the alarm limits, then the outputs.
 */
#include "monitor/readout.h"
#include "monitor/measurement.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace qeb::monitor {
namespace {

// Baseline the expectations rely on: pH 7,05, ppm 25,3, KH 4, alarm 20, range ends 6,90 and 7,10,
// O2 output 1 and CO2 output 0.
link::StatusFrame Frame() {
    return {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"};
}

// Copies a frame and replaces one text field through a pointer to member. Passing one With result
// as the third argument of another stacks changes: the inner call is applied first, and the outer
// one wins on the same field.
link::StatusFrame With(std::string link::StatusFrame::*field, std::string value,
                       link::StatusFrame frame = Frame()) {
    frame.*field = std::move(value);
    return frame;
}

// Texts that a row leaves as "" are not checked.
struct ReadoutCase {
    // Case label, printed with every failed expectation.
    const char* what;
    link::StatusFrame frame;
    // Expected texts. ph is the on-screen pH with a dot, and loggedPh is the comma form that
    // LoggedPh returns.
    std::string ph, loggedPh, ppm, kh, lowerLimit, upperLimit;
    // Expected states of the O2 and CO2 output pictures, checked in every row.
    bool o2, co2;
};

TEST(Readout, AcceptedFramesGiveTheseTexts) {
    using F = link::StatusFrame;
    // The limits are the range ends moved outward by Alarm counted in hundredths. For example,
    // 6,90 − 0,20 = 6,70 and 7,10 + 0,20 = 7,30, and alarm 250 with an upper end of 8,80 gives
    // 4,40 and 11,30. A pH of 9,12 shows as >10 while the CO2 output is off, and as 9.12 while it
    // is on.
    const ReadoutCase cases[] = {
        {"ordinary frame", Frame(), "7.05", "7,05", "25,3", "04", "6,70", "7,30", true, false},
        {"9 with CO2 off is over 10", With(&F::PH, "9,12"), ">10", ">10", "", "", "", "", true,
         false},
        {"9 with CO2 on is a reading", With(&F::OutCO2, "1", With(&F::PH, "9,12")), "9.12", "9,12",
         "", "", "", "", true, true},
        {"one-digit ppm gets a zero", With(&F::PPM, "5,3"), "", "", "05,3", "", "", "", true,
         false},
        {"100 ppm is the top of the scale", With(&F::PPM, "100"), "", "", ">100!", "", "", "", true,
         false},
        {"no CO2 and no KH", With(&F::KH, "0", With(&F::PPM, "0")), "", "", "--.-", "--", "", "",
         true, false},
        {"no CO2 with KH", With(&F::PPM, "0"), "", "", "00.0", "04", "", "", true, false},
        {"two-digit KH", With(&F::KH, "12"), "", "", "", "12", "", "", true, false},
        {"KH 9 still gets a zero", With(&F::KH, "9"), "", "", "", "09", "", "", true, false},
        {"KH 10 shows as it is", With(&F::KH, "10"), "", "", "", "10", "", "", true, false},
        {"alarm 25", With(&F::Alarm, "25"), "", "", "", "", "6,65", "7,35", true, false},
        // Whole-number and longer limits still show, in two decimals.
        {"whole lower limit", With(&F::Alarm, "10", With(&F::PHmin, "7,10")), "", "", "", "",
         "7,00", "7,20", true, false},
        {"upper limit over ten", With(&F::Alarm, "250", With(&F::PHmax, "8,80")), "", "", "", "",
         "4,40", "11,30", true, false},
        {"outputs swap", With(&F::OutCO2, "1", With(&F::OutO2, "0")), "", "", "", "", "", "", false,
         true},
    };
    // A fresh Readout per row, so no row sees texts left by another.
    for (const auto& c : cases) {
        Readout readout;
        const link::StatusFrame& frame = c.frame;
        ShowStatus(frame, readout);
        // Only the expectations a row fills in are compared; the name printed is the label the
        // text belongs to.
        const auto check = [&](const std::string& expected, const std::string& actual,
                               const char* name) {
            if (!expected.empty()) {
                EXPECT_EQ(actual, expected) << c.what << ": " << name;
            }
        };
        check(c.ph, readout.ph.text, "Label7");
        check(c.loggedPh, LoggedPh(frame), "logged PH");
        // For every row, ShownPh must give the same text that ShowStatus put on the pH label.
        EXPECT_EQ(ShownPh(frame), readout.ph.text) << c.what;
        check(c.ppm, readout.co2.text, "Label11");
        check(c.kh, readout.kh.text, "Label12");
        check(c.lowerLimit, readout.alarmLow.text, "Label17");
        check(c.upperLimit, readout.alarmHigh.text, "Label23");
        // The range labels copy PHmin and PHmax as given, commas included.
        EXPECT_EQ(readout.rangeLow.text, frame.PHmin) << c.what;
        EXPECT_EQ(readout.rangeHigh.text, frame.PHmax) << c.what;
        EXPECT_EQ(readout.o2On, c.o2) << c.what;
        EXPECT_EQ(readout.co2On, c.co2) << c.what;
        // Any accepted frame leaves all eight labels visible and the wireless icon on.
        for (const ReadoutLabel* label :
             {&readout.ph, &readout.rangeLow, &readout.rangeHigh, &readout.alarmCaption,
              &readout.co2, &readout.kh, &readout.alarmLow, &readout.alarmHigh}) {
            EXPECT_TRUE(label->visible) << c.what;
        }
        EXPECT_TRUE(readout.wirelessIcon) << c.what;
    }
}

TEST(Readout, ElementsNoRuleReachesKeepTheirTexts) {
    Readout readout;
    auto first = Frame();
    ShowStatus(first, readout);  // 25,3 ppm, KH 04, limits 6,70 / 7,30

    // KH "0" with ppm shown: KH keeps 04. PPM "7" matches no form: keeps 25,3. KH of three
    // characters skips the limits. An output state other than 0/1 keeps the picture.
    auto second = With(&link::StatusFrame::OutO2, "X", With(&link::StatusFrame::PPM, "7"));
    second.KH = "0";
    ShowStatus(second, readout);
    EXPECT_EQ(readout.co2.text, "25,3");
    EXPECT_EQ(readout.kh.text, "04");
    EXPECT_TRUE(readout.o2On);

    // Alarm 50 would move the limits to 6,40 and 7,60. They stay at 6,70 and 7,30 because the
    // three-character KH skips that step, while the KH label itself shows "100" as given.
    auto third = With(&link::StatusFrame::KH, "100", With(&link::StatusFrame::Alarm, "50"));
    ShowStatus(third, readout);
    EXPECT_EQ(readout.kh.text, "100");
    EXPECT_EQ(readout.alarmLow.text, "6,70");
    EXPECT_EQ(readout.alarmHigh.text, "7,30");

    auto fourth = With(&link::StatusFrame::Alarm, "2,5");  // a comma in Alarm skips the limits
    ShowStatus(fourth, readout);
    EXPECT_EQ(readout.alarmLow.text, "6,70");
}

// Each bad frame throws core::ConversionError partway through ShowStatus, and the elements updated
// before the throw keep their new texts.
TEST(Readout, AConversionFailureStopsAtTheFailingStep) {
    Readout readout;
    auto good = Frame();
    ShowStatus(good, readout);

    // KH is not a number: pH and ppm are already shown, limits and outputs are not reached.
    auto badKh = With(&link::StatusFrame::KH, "X", With(&link::StatusFrame::PH, "6,60"));
    badKh.PPM = "30,1";
    // OutO2 "0" would clear o2On if the outputs were reached, so o2On staying true shows that they
    // were not.
    badKh.OutO2 = "0";
    EXPECT_THROW(ShowStatus(badKh, readout), core::ConversionError);
    EXPECT_EQ(readout.ph.text, "6.60");
    EXPECT_EQ(readout.co2.text, "30,1");
    EXPECT_EQ(readout.kh.text, "04");
    EXPECT_TRUE(readout.o2On);

    auto badAlarm = With(&link::StatusFrame::Alarm, "ab");
    // The same check for an Alarm that is not a number: the throw comes before the outputs.
    badAlarm.OutO2 = "0";
    EXPECT_THROW(ShowStatus(badAlarm, readout), core::ConversionError);
    EXPECT_TRUE(readout.o2On);

    // A number, but one whose limits cannot be counted in hundredths: the limits keep the last
    // texts they had.
    auto hugeAlarm = With(&link::StatusFrame::Alarm, "9e99");
    EXPECT_THROW(ShowStatus(hugeAlarm, readout), core::ConversionError);
    EXPECT_EQ(readout.alarmLow.text, "6,70");
    EXPECT_EQ(readout.alarmHigh.text, "7,30");
}

// ShowZeros writes zero texts and keeps visibility as it was. HideReadout clears the visibility of
// every label and the wireless icon, but it leaves the output pictures alone.
TEST(Readout, ZerosAndHiding) {
    Readout readout;
    auto frame = Frame();
    ShowStatus(frame, readout);
    ShowZeros(readout);
    for (const ReadoutLabel* label : {&readout.ph, &readout.rangeLow, &readout.rangeHigh,
                                      &readout.co2, &readout.alarmLow, &readout.alarmHigh}) {
        EXPECT_EQ(label->text, "0.00");
        EXPECT_TRUE(label->visible);
    }
    // KH zeros to two digits, its own width, while the other labels get 0.00.
    EXPECT_EQ(readout.kh.text, "00");

    HideReadout(readout);
    for (const ReadoutLabel* label :
         {&readout.ph, &readout.rangeLow, &readout.rangeHigh, &readout.alarmCaption, &readout.co2,
          &readout.kh, &readout.alarmLow, &readout.alarmHigh}) {
        EXPECT_FALSE(label->visible);
    }
    EXPECT_FALSE(readout.wirelessIcon);
    // The output pictures are not part of hiding.
    EXPECT_TRUE(readout.o2On);

    // A Readout that was never shown stays hidden after ShowZeros.
    Readout hidden;
    ShowZeros(hidden);  // zeros do not make anything visible
    EXPECT_FALSE(hidden.ph.visible);
}

}  // namespace
}  // namespace qeb::monitor
