#include "trend/log_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "monitor/measurement_log.h"

namespace qeb::trend {
namespace {

using Reason = LogReadError::Reason;

constexpr int kFieldCount = 9;

std::optional<int> TwoDigits(std::string_view text, std::size_t at, int limit) {
    if (text.size() < at + 2) {
        return std::nullopt;
    }
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') {
        return std::nullopt;
    }
    const int value = (a - '0') * 10 + (b - '0');
    return value < limit ? std::optional<int>(value) : std::nullopt;
}

// "hh:nn:ss" (the first row) or "hh:nn" (the rows after it).
std::optional<QTime> RowTime(std::string_view text) {
    if (text.size() != 5 && text.size() != 8) {
        return std::nullopt;
    }
    const auto hours = TwoDigits(text, 0, 24);
    const auto minutes = TwoDigits(text, 3, 60);
    if (!hours || !minutes || text[2] != ':') {
        return std::nullopt;
    }
    int seconds = 0;
    if (text.size() == 8) {
        const auto s = TwoDigits(text, 6, 60);
        if (!s || text[5] != ':') {
            return std::nullopt;
        }
        seconds = *s;
    }
    return QTime(*hours, *minutes, seconds);
}

std::optional<bool> OutputState(std::string_view text) {
    if (text == "on") {
        return true;
    }
    if (text == "off" || text.empty()) {
        return false;
    }
    return std::nullopt;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

[[noreturn]] void Refuse(Reason reason, int line, const std::string& what) {
    throw LogReadError(reason, line, what);
}

constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

// The instants at which the machine's time zone shows a wall-clock time: one on most days, two
// in the hour the clock is set back (earlier first), none in the hour it skips forward. Qt 6.4's
// QDateTime in local time picks one offset for a repeated time and gives up on a skipped one, so
// the zone's offsets are tried one by one: an offset fits when the zone has it at the instant it
// gives. No zone changes its offset twice within a day, so the offsets a day before and a day
// after are all there are.
class WallClock {
public:
    WallClock() : m_zone(QTimeZone::systemTimeZone()) {}

    struct Instants {
        std::array<qint64, 2> utcSecs{};
        int count = 0;
        // A skipped time read with the offset after the skip: just before it.
        qint64 beforeSkipUtcSecs = 0;
    };

    Instants At(const QDate& date, const QTime& time) {
        const qint64 wallSecs = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
        Instants found;
        const int offsetBefore = OffsetAt(wallSecs - kSecondsPerDay);
        const int offsetAfter = OffsetAt(wallSecs + kSecondsPerDay);
        found.beforeSkipUtcSecs = wallSecs - std::max(offsetBefore, offsetAfter);
        for (const int offset : {offsetBefore, offsetAfter}) {
            const qint64 instant = wallSecs - offset;
            if (OffsetAt(instant) == offset && (found.count == 0 || found.utcSecs[0] != instant)) {
                found.utcSecs[static_cast<std::size_t>(found.count++)] = instant;
            }
        }
        if (found.count == 2 && found.utcSecs[1] < found.utcSecs[0]) {
            std::swap(found.utcSecs[0], found.utcSecs[1]);
        }
        return found;
    }

private:
    // A year of rows asks for the offset a million times; the zone changes it twice.
    int OffsetAt(qint64 utcSecs) {
        for (const Span& span : m_spans) {
            if (utcSecs >= span.from && utcSecs < span.until) {
                return span.offset;
            }
        }
        const QDateTime at = QDateTime::fromSecsSinceEpoch(utcSecs, Qt::UTC);
        Span span{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                  m_zone.offsetFromUtc(at)};
        if (m_zone.hasTransitions()) {
            const QTimeZone::OffsetData before = m_zone.previousTransition(at.addSecs(1));
            if (before.atUtc.isValid()) {
                span.from = before.atUtc.toSecsSinceEpoch();
            }
            const QTimeZone::OffsetData after = m_zone.nextTransition(at);
            if (after.atUtc.isValid()) {
                span.until = after.atUtc.toSecsSinceEpoch();
            }
        }
        if (span.from > utcSecs || span.until <= utcSecs) {
            // Transitions that do not frame the instant: ask the zone every time.
            return span.offset;
        }
        m_spans[m_nextSpan] = span;
        m_nextSpan = (m_nextSpan + 1) % m_spans.size();
        return span.offset;
    }

    struct Span {
        qint64 from = 0;
        qint64 until = 0;  // empty until filled
        int offset = 0;
    };

    QTimeZone m_zone;
    // The offset before and after the next change, and the one the rows are in.
    std::array<Span, 3> m_spans{};
    std::size_t m_nextSpan = 0;
};

}  // namespace

// Where a row's wall-clock time falls: rows carry only the time of day, in the order written.
class RowTimeLine {
public:
    explicit RowTimeLine(const QDateTime& start) : m_wall(start.date(), start.time(), Qt::UTC) {
        // The log's name carries the same wall time as its first row: the first row decides.
        // A start in the skipped hour (not a log of this zone) lets the rows after it go on from
        // the skip.
        const WallClock::Instants at = m_clock.At(start.date(), start.time());
        m_lastUtcSecs = at.count > 0 ? at.utcSecs[0] : at.beforeSkipUtcSecs;
    }

    // The instant of the next row, the first one not before the row before (whose seconds do
    // not count: later rows carry minutes only). A time that is on the clock earlier than the
    // row before is the next day. None when the clock skipped that time (the spring hour): no
    // reading was taken then, by this zone's rules.
    std::optional<qint64> Next(const QTime& time) {
        const qint64 notBefore = m_lastUtcSecs - m_wall.time().second();
        QDate date = m_wall.date();
        WallClock::Instants at = m_clock.At(date, time);
        std::optional<qint64> found;
        for (int i = 0; i < at.count && !found; ++i) {
            if (at.utcSecs[static_cast<std::size_t>(i)] >= notBefore) {
                found = at.utcSecs[static_cast<std::size_t>(i)];
            }
        }
        if (!found && (at.count > 0 || time < m_wall.time())) {
            date = date.addDays(1);
            at = m_clock.At(date, time);
            if (at.count > 0) {
                found = at.utcSecs[0];
            }
        }
        if (found) {
            m_wall = QDateTime(date, time, Qt::UTC);
            m_lastUtcSecs = *found;
        }
        return found;
    }

private:
    WallClock m_clock;
    QDateTime m_wall;  // the wall-clock date and time of the row before, zone-free
    qint64 m_lastUtcSecs = 0;
};

std::optional<QDateTime> LogStartFromFileName(const QString& fileName) {
    // The final name repeats the date and time of the rename after four spaces.
    static const QRegularExpression kName(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}) \{(\d{6})\}(    \d{4}-\d{2}-\d{2} \{\d{6}\})?\.csv$)"));
    const QRegularExpressionMatch match = kName.match(fileName);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time);
}

MeasurementLogStream::MeasurementLogStream(const QString& path) : m_file(path) {
    const std::optional<QDateTime> start = LogStartFromFileName(QFileInfo(path).fileName());
    if (!start) {
        Refuse(Reason::NotLogName, 0, "The file name is not that of a measurement log");
    }
    if (!m_file.open(QIODevice::ReadOnly)) {
        Refuse(Reason::CannotOpen, 0, m_file.errorString().toStdString());
    }
    m_fileBytes = m_file.size();
    if (m_fileBytes > kLogFileLimitBytes) {
        Refuse(Reason::TooLarge, 0, "The file is far larger than any measurement log");
    }
    m_timeLine = std::make_unique<RowTimeLine>(*start);
    const std::optional<std::string_view> header = ReadLine();
    if (!header) {
        Refuse(Reason::NoHeader, 1, "The file is empty");
    }
    if (*header != monitor::kLogHeader) {
        Refuse(Reason::NoHeader, 1, "The first line is not the measurement log's header");
    }
}

MeasurementLogStream::~MeasurementLogStream() = default;

std::optional<std::string_view> MeasurementLogStream::ReadLine() {
    if (m_file.atEnd()) {
        return std::nullopt;
    }
    const qint64 length = m_file.readLine(m_line.data(), static_cast<qint64>(m_line.size()));
    if (length <= 0) {
        return std::nullopt;
    }
    ++m_lineNumber;
    m_bytesRead += length;
    // The file may have grown since it was measured.
    if (m_bytesRead > kLogFileLimitBytes) {
        Refuse(Reason::TooLarge, 0, "The file is far larger than any measurement log");
    }
    std::string_view line(m_line.data(), static_cast<std::size_t>(length));
    if (line.back() != '\n' && !m_file.atEnd()) {
        // Longer than the buffer: no log row is anywhere near that long.
        Refuse(m_lineNumber == 1 ? Reason::NoHeader : Reason::BadRow, m_lineNumber,
               m_lineNumber == 1
                   ? "The first line is not the measurement log's header"
                   : "Line " + std::to_string(m_lineNumber) + " is not a measurement log row");
    }
    if (line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<LogRow> MeasurementLogStream::Next(std::vector<int>* skippedLines) {
    while (true) {
        const std::optional<std::string_view> line = ReadLine();
        if (!line || (line->empty() && m_file.atEnd())) {
            return std::nullopt;  // the end, or the line end of the last row
        }
        const std::vector<std::string_view> fields = SplitFields(*line);
        const std::optional<QTime> time =
            fields.size() == kFieldCount ? RowTime(fields[0]) : std::nullopt;
        const std::optional<bool> o2 =
            fields.size() == kFieldCount ? OutputState(fields[7]) : false;
        const std::optional<bool> co2 =
            fields.size() == kFieldCount ? OutputState(fields[8]) : false;
        if (!time || !o2 || !co2) {
            Refuse(Reason::BadRow, m_lineNumber,
                   "Line " + std::to_string(m_lineNumber) + " is not a measurement log row");
        }
        const std::optional<qint64> utcSecs = m_timeLine->Next(*time);
        if (!utcSecs) {
            if (skippedLines != nullptr) {
                skippedLines->push_back(m_lineNumber);
            }
            continue;
        }
        return LogRow{QDateTime::fromSecsSinceEpoch(*utcSecs, Qt::UTC),
                      std::string(fields[1]),
                      std::string(fields[2]),
                      std::string(fields[3]),
                      std::string(fields[4]),
                      std::string(fields[5]),
                      std::string(fields[6]),
                      std::string(fields[7]),
                      std::string(fields[8])};
    }
}

std::vector<LogRow> ReadMeasurementLogRows(const QString& path, std::vector<int>* skippedLines) {
    MeasurementLogStream stream(path);
    std::vector<LogRow> rows;
    while (std::optional<LogRow> row = stream.Next(skippedLines)) {
        rows.push_back(std::move(*row));
    }
    return rows;
}

std::vector<TrendPoint> ReadMeasurementLog(const QString& path) {
    const std::vector<LogRow> rows = ReadMeasurementLogRows(path);
    std::vector<TrendPoint> points;
    points.reserve(rows.size());
    for (const LogRow& row : rows) {
        // The rows were checked: their output fields are on, off or empty.
        points.push_back(PointFromTexts(
            {row.ph, row.phMin, row.phMax, row.ppm, row.kh, row.alarm,
             OutputState(row.outO2).value_or(false), OutputState(row.outCO2).value_or(false)},
            row.moment.toMSecsSinceEpoch()));
    }
    return points;
}

}  // namespace qeb::trend
