#include <QDateTime>
#include <QIODevice>
#include <cstdio>
#include <string>

#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "monitor/measurement_log.h"

// Exporting stored readings as CSV in the measurement log's style.
namespace qeb::history {

std::int64_t HistoryStore::ExportCsv(const TimeRange& range, QIODevice& out,
                                     const std::optional<QString>& port,
                                     const ExportProgress& progress) try {
    Statement query(m_db,
                    port ? "SELECT t, f_ph, f_ph_min, f_ph_max, f_ppm, f_kh, f_alarm, f_out_o2, "
                           "f_out_co2 FROM readings WHERE t BETWEEN ?1 AND ?2 AND source IN "
                           "(SELECT id FROM sources WHERE port = ?3) ORDER BY t, id"
                         : "SELECT t, f_ph, f_ph_min, f_ph_max, f_ppm, f_kh, f_alarm, f_out_o2, "
                           "f_out_co2 FROM readings WHERE t BETWEEN ?1 AND ?2 ORDER BY t, id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    if (port) {
        query.BindText(3, *port);
    }
    ResetOnExit reset(query);
    const auto write = [&out](const std::string& text) {
        if (out.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
            throw core::FileError("Unable to write the export (" + out.errorString().toStdString() +
                                  ")");
        }
    };
    std::string text = "Date;";
    text += monitor::kLogHeader;
    text += monitor::kLogLineEnd;
    std::int64_t rows = 0;
    // One local-time conversion per day, not per row.
    std::int64_t dayStart = 1;
    std::int64_t dayEnd = 0;
    std::string dateText;
    constexpr std::size_t kChunkBytes = 64 * 1024;
    link::StatusFrame frame;
    while (query.Step()) {
        const std::int64_t t = query.Int(0);
        if (t < dayStart || t >= dayEnd) {
            const QDate date = QDateTime::fromSecsSinceEpoch(t).date();
            dayStart = date.startOfDay().toSecsSinceEpoch();
            dayEnd = date.addDays(1).startOfDay().toSecsSinceEpoch();
            dateText = date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        }
        frame.PH = query.Text(1);
        frame.PHmin = query.Text(2);
        frame.PHmax = query.Text(3);
        frame.PPM = query.Text(4);
        frame.KH = query.Text(5);
        frame.Alarm = query.Text(6);
        frame.OutO2 = query.Text(7);
        frame.OutCO2 = query.Text(8);
        const QTime time = QDateTime::fromSecsSinceEpoch(t).time();
        char timeText[16];
        std::snprintf(timeText, sizeof timeText, ";%02d:%02d:%02d", time.hour(), time.minute(),
                      time.second());
        text += monitor::LogRow(dateText + timeText, frame);
        text += monitor::kLogLineEnd;
        ++rows;
        if (text.size() >= kChunkBytes) {
            write(text);
            text.clear();
            if (progress) {
                progress(t);
            }
        }
    }
    write(text);
    return rows;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

}  // namespace qeb::history
