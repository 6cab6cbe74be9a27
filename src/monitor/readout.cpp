/*
 * Turns an accepted status frame into the readout panel's texts, visibility and output pictures,
 * fills in zeros for a silent device, and hides the panel. ShowStatus first makes the labels
 * visible, then runs the CO2, hardness, alarm-limit and output rules in that order. A later rule
 * can overwrite an earlier one: the hardness rule rewrites the CO2 text when PPM is "0".
 */
#include "monitor/readout.h"

#include "core/decimal_comma.h"
#include "monitor/measurement.h"

namespace qeb::monitor {
namespace {

bool CharAt(const std::string& text, std::size_t index, char c) {
    return text.size() > index && text[index] == c;
}

bool CommaInFirstFour(const std::string& text) {
    return text.substr(0, 4).find(',') != std::string::npos;
}

void ShowCo2(const link::StatusFrame& frame, Readout& readout) {
    const std::string& ppm = frame.PPM;
    // A comma at index 1 gets a leading zero ("5,3" becomes "05,3"), and one at index 2 is kept
    // ("12,4"). "100" becomes ">100!", and "0" matches no branch here.
    if (CharAt(ppm, 1, ',')) {
        readout.co2.text = "0" + ppm;
    }
    if (CharAt(ppm, 2, ',')) {
        readout.co2.text = ppm;
    }
    if (ppm == "100") {
        readout.co2.text = ">" + ppm + "!";
    }
}

void ShowHardness(const link::StatusFrame& frame, Readout& readout) {
    // KH "0" counts as not set; "7" shows as "07", "12" as is.
    const bool khSet = frame.KH != "0";
    if (khSet && core::ParseInteger(frame.KH) <= 9) {
        readout.kh.text = "0" + frame.KH;
    }
    if (khSet && core::ParseInteger(frame.KH) > 9) {
        readout.kh.text = frame.KH;
    }
    if (frame.PPM == "0" && !khSet) {
        readout.kh.text = "--";
        readout.co2.text = "--.-";
    }
    if (frame.PPM == "0" && khSet) {
        readout.co2.text = "00.0";
    }
}

void ShowAlarmLimits(const link::StatusFrame& frame, Readout& readout) {
    // Skipped when KH has three or more characters or Alarm has a comma in its first four, so the
    // old limits stay. Example: Alarm "20", PHmin 6.80 and PHmax 7.20 give a margin of 0.20, so
    // the limits are 6.60 and 7.40.
    if (frame.KH.size() >= 3 || CommaInFirstFour(frame.Alarm)) {
        return;
    }
    const long double margin = core::ParseDecimal(frame.Alarm) / 100.0L;
    const long double lower = core::ParseDecimal(frame.PHmin) - margin;
    const long double upper = core::ParseDecimal(frame.PHmax) + margin;
    readout.alarmLow.text = core::FormatHundredths(lower);
    readout.alarmHigh.text = core::FormatHundredths(upper);
}

// Any state other than "1" or "0" keeps the picture as it was.
void ShowOutput(const std::string& state, bool& pictureVisible) {
    if (state == "1") {
        pictureVisible = true;
    } else if (state == "0") {
        pictureVisible = false;
    }
}

}  // namespace

void ShowStatus(const link::StatusFrame& frame, Readout& readout) {
    for (ReadoutLabel* label :
         {&readout.ph, &readout.rangeLow, &readout.rangeHigh, &readout.alarmCaption, &readout.co2,
          &readout.kh, &readout.alarmLow, &readout.alarmHigh}) {
        label->visible = true;
    }
    // cableIcon is left alone, so Connect's choice still lies on top.
    readout.wirelessIcon = true;

    readout.ph.text = ShownPh(frame);
    readout.rangeLow.text = frame.PHmin;
    readout.rangeHigh.text = frame.PHmax;
    ShowCo2(frame, readout);
    ShowHardness(frame, readout);
    ShowAlarmLimits(frame, readout);
    ShowOutput(frame.OutO2, readout.o2On);
    ShowOutput(frame.OutCO2, readout.co2On);
}

// Only texts change; visibility, the caption and the icons stay.
void ShowZeros(Readout& readout) {
    for (ReadoutLabel* label : {&readout.ph, &readout.rangeLow, &readout.rangeHigh, &readout.co2,
                                &readout.alarmLow, &readout.alarmHigh}) {
        label->text = "0.00";
    }
    readout.kh.text = "00";
}

void HideReadout(Readout& readout) {
    for (ReadoutLabel* label :
         {&readout.ph, &readout.rangeLow, &readout.rangeHigh, &readout.alarmCaption, &readout.co2,
          &readout.kh, &readout.alarmLow, &readout.alarmHigh}) {
        label->visible = false;
    }
    readout.wirelessIcon = false;
}

}  // namespace qeb::monitor
