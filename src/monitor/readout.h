#pragma once

#include <string>

#include "link/status_frame.h"

namespace qeb::monitor {

struct ReadoutLabel {
    std::string text;
    bool visible = false;

    bool operator==(const ReadoutLabel&) const = default;
};

// What the readout panel shows. The rules below change it in place, and an element that a rule
// does not reach keeps what it showed before.
struct Readout {
    ReadoutLabel ph{"-,--"};
    ReadoutLabel rangeLow{"-,--"};
    ReadoutLabel rangeHigh{"-,--"};
    ReadoutLabel alarmLow{"-,--"};
    ReadoutLabel alarmHigh{"-,--"};
    ReadoutLabel alarmCaption{"ALARM", true};
    ReadoutLabel co2{"-,--"};  // ppm
    ReadoutLabel kh{"--"};
    bool o2On = false;
    bool co2On = false;
    bool wirelessIcon = false;
    bool cableIcon = false;  // drawn over the wireless icon

    bool operator==(const Readout&) const = default;
};

// The readout of an accepted frame. Throws core::ConversionError when KH, PHmin, PHmax or Alarm
// is not a number where a rule needs it; the steps before the failing one have then already
// changed the readout.
void ShowStatus(const link::StatusFrame& frame, Readout& readout);

// What the device's silence looks like.
void ShowZeros(Readout& readout);

void HideReadout(Readout& readout);

}  // namespace qeb::monitor
