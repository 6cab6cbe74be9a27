/*
 * Turns the FROM and TO texts of an export into seconds since the epoch, in local time. A shared
 * parser checks the form and gives a date, an optional time, and whether seconds were given. A
 * start fills in what is missing with the beginning of the day or minute, an end with its last
 * second.
 */
#include "history/time_range.h"

#include <QDateTime>
#include <QRegularExpression>

namespace qeb::history {
namespace {

struct Moment {
    QDate date;
    std::optional<QTime> time;
    bool hasSeconds = false;
};

std::optional<Moment> ParseMoment(const QString& text) {
    // The pattern checks only the shape; the ranges of the parts are checked by QDate and QTime
    // below.
    static const QRegularExpression kForm(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2}))?)?$)"));
    const QRegularExpressionMatch match = kForm.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    Moment moment;
    // A day that does not exist, such as a thirtieth of February, gives an invalid QDate and no
    // result.
    moment.date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    if (!moment.date.isValid()) {
        return std::nullopt;
    }
    if (match.hasCaptured(2)) {
        moment.hasSeconds = match.hasCaptured(4);
        const QTime time(match.captured(2).toInt(), match.captured(3).toInt(),
                         moment.hasSeconds ? match.captured(4).toInt() : 0);
        // An hour of 25 or a minute of 60 fails here.
        if (!time.isValid()) {
            return std::nullopt;
        }
        moment.time = time;
    }
    return moment;
}

}  // namespace

std::optional<std::int64_t> ParseRangeStart(const QString& text) {
    const std::optional<Moment> moment = ParseMoment(text);
    if (!moment) {
        return std::nullopt;
    }
    if (!moment->time) {
        return moment->date.startOfDay().toSecsSinceEpoch();
    }
    return QDateTime(moment->date, *moment->time).toSecsSinceEpoch();
}

std::optional<std::int64_t> ParseRangeEnd(const QString& text) {
    const std::optional<Moment> moment = ParseMoment(text);
    if (!moment) {
        return std::nullopt;
    }
    // The next day's start, not 86,400 seconds on: a day with a clock change is longer or
    // shorter.
    if (!moment->time) {
        // A date alone ends one second before the next day's start.
        return moment->date.addDays(1).startOfDay().toSecsSinceEpoch() - 1;
    }
    const std::int64_t at = QDateTime(moment->date, *moment->time).toSecsSinceEpoch();
    // A time without seconds takes in its whole minute: 10:15 ends at 10:15:59.
    return moment->hasSeconds ? at : at + 59;
}

}  // namespace qeb::history
