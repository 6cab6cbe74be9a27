#pragma once

#include <string>

#include "link/status_frame.h"

namespace qeb::monitor {

// The readout shows a pH above its scale as ">10"; as a number that is the top of the scale.
inline constexpr double kPhAboveScale = 10.0;

// The measured pH as the readout and the log show it: the device's "7,05" with a point
// ("7.05"), or ">10" when the probe reads past its scale (a 9 with CO2 dosing off).
std::string ShownPh(const link::StatusFrame& frame);
// The same with the decimal comma every other log field has ("7,05", ">10").
std::string LoggedPh(const link::StatusFrame& frame);

// An accepted frame as numbers, for those who compare, store or publish readings. A field the
// device did not give as a number is NaN (or -1 for the whole numbers); the rest still counts.
struct Measurement {
    double ph = 0;  // kPhAboveScale when shown as ">10"
    bool phAboveScale = false;
    double rangeLow = 0;     // PHmin
    double rangeHigh = 0;    // PHmax
    double alarmMargin = 0;  // Alarm / 100
    double alarmLow = 0;     // PHmin - margin
    double alarmHigh = 0;    // PHmax + margin
    double co2Ppm = 0;       // NaN while the KH is not set: the device then has no CO2 figure
    int kh = -1;
    bool o2On = false;
    bool co2On = false;
    int brightness = -1;
    int contrast = -1;

    // The pH values in hundredths, as the device counts them: comparisons at a limit must not
    // depend on how 6,90 - 0,20 rounds in binary. Unknown is kUnknownCents.
    static constexpr long kUnknownCents = -1;
    long phCents = kUnknownCents;
    long alarmLowCents = kUnknownCents;
    long alarmHighCents = kUnknownCents;
    long rangeLowCents = kUnknownCents;
    long rangeHighCents = kUnknownCents;
};

Measurement MeasurementOf(const link::StatusFrame& frame);

// `value` in hundredths, rounded; kUnknownCents for NaN and for figures no device gives, whose
// hundredths would not fit (a garbled "2033…3" of sixty digits), so that sums of them cannot
// overflow.
long CentsOf(double value);

}  // namespace qeb::monitor
