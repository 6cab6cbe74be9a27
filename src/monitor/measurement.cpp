/*
 * Converts a status frame's text fields into numbers and display or log text. Number and Whole
 * turn parse failures into NaN and -1, so a bad field spoils only itself. MeasurementOf then
 * derives alarm bounds both as doubles and, through CentsOf, as exact hundredths. A bound stays
 * unknown when either of its inputs is unknown.
 */
#include "monitor/measurement.h"

#include <cmath>
#include <limits>

#include "core/decimal_comma.h"
#include "core/errors.h"

namespace qeb::monitor {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Number(std::string_view text) {
    try {
        return static_cast<double>(core::ParseDecimal(text));
    } catch (const core::ConversionError&) {
        return kNaN;
    }
}

// Negative values and values beyond int's range also give -1, keeping -1 the single unknown
// marker.
int Whole(std::string_view text) {
    try {
        const long long value = core::ParseInteger(text);
        return value >= 0 && value <= std::numeric_limits<int>::max() ? static_cast<int>(value)
                                                                      : -1;
    } catch (const core::ConversionError&) {
        return -1;
    }
}

// A PH of "9,99" with OutCO2 "1" is an ordinary reading; only a leading 9 while CO2 is off counts
// as above scale.
bool IsAboveScale(const link::StatusFrame& frame) {
    return !frame.PH.empty() && frame.PH.front() == '9' && frame.OutCO2 == "0";
}

// Far beyond any figure of the device, far within long's range.
constexpr double kLargestCents = 1e15;

}  // namespace

long CentsOf(double value) {
    // lround absorbs binary error: 7.05 * 100 may land just below 705 but still gives 705.
    const double cents = value * 100.0;
    return std::isfinite(cents) && std::abs(cents) < kLargestCents ? std::lround(cents)
                                                                   : Measurement::kUnknownCents;
}

std::string ShownPh(const link::StatusFrame& frame) {
    if (IsAboveScale(frame)) {
        return ">10";
    }
    std::string shown = frame.PH;
    // Only the second character is changed, which fits a one-digit integer part like "7,05".
    if (shown.size() > 1 && shown[1] == ',') {
        shown[1] = '.';
    }
    return shown;
}

std::string LoggedPh(const link::StatusFrame& frame) {
    std::string logged = ShownPh(frame);
    // ">10" has '1' at index 1, so it passes unchanged.
    if (logged.size() > 1 && logged[1] == '.') {
        logged[1] = ',';
    }
    return logged;
}

Measurement MeasurementOf(const link::StatusFrame& frame) {
    Measurement m;
    m.phAboveScale = IsAboveScale(frame);
    m.ph = m.phAboveScale ? kPhAboveScale : Number(frame.PH);
    m.rangeLow = Number(frame.PHmin);
    m.rangeHigh = Number(frame.PHmax);
    m.alarmMargin = Number(frame.Alarm) / 100.0;
    m.alarmLow = m.rangeLow - m.alarmMargin;
    m.alarmHigh = m.rangeHigh + m.alarmMargin;
    // A KH of "0" means the device has no CO2 figure, so PPM is ignored.
    m.co2Ppm = frame.KH == "0" ? kNaN : Number(frame.PPM);
    m.kh = Whole(frame.KH);
    m.o2On = frame.OutO2 == "1";
    m.co2On = frame.OutCO2 == "1";
    m.brightness = Whole(frame.Brightness);
    m.contrast = Whole(frame.Contrast);
    m.phCents = CentsOf(m.ph);
    m.rangeLowCents = CentsOf(m.rangeLow);
    m.rangeHighCents = CentsOf(m.rangeHigh);
    // Subtracting in cents is exact: PHmin 6,90 with Alarm 20 gives 690 - 20 = 670, whereas 6.9 -
    // 0.2 in doubles need not equal 6.7.
    const long marginCents = CentsOf(m.alarmMargin);
    if (m.rangeLowCents != Measurement::kUnknownCents &&
        marginCents != Measurement::kUnknownCents) {
        m.alarmLowCents = m.rangeLowCents - marginCents;
    }
    if (m.rangeHighCents != Measurement::kUnknownCents &&
        marginCents != Measurement::kUnknownCents) {
        m.alarmHighCents = m.rangeHighCents + marginCents;
    }
    return m;
}

}  // namespace qeb::monitor
