#pragma once

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "qeb01-sim/simulated_port.h"
#include "support/frames.h"
#include "support/stall_meter.h"

namespace qeb::faults {

// A FILE* the monitor writes its lines to and the test reads back, in memory.
class MemoryStream {
public:
    MemoryStream() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~MemoryStream() {
        std::fclose(m_file);
        std::free(m_buffer);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* File() const { return m_file; }
    // Everything written and flushed so far.
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }
    int Count(const std::string& part) {
        const std::string text = Text();
        int count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size())) {
            ++count;
        }
        return count;
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

// The controller on its pseudo-terminal: a marker and a frame every `intervalMs` while the test's
// event loop runs, with the pH the test holds.
class FrameSource {
public:
    FrameSource(const std::string& linkPath, int intervalMs) : m_port(linkPath) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_port.Write("-\r\n" + m_frame.Lines());
            ++m_written;
        });
        m_timer.start(intervalMs);
    }
    sim::SimulatedPort& Port() { return m_port; }
    // "6,95": every frame from now on reports it.
    void HoldPh(const std::string& ph) { m_frame.PH = ph; }
    void Stop() { m_timer.stop(); }
    int Written() const { return m_written; }

private:
    sim::SimulatedPort m_port;
    test::FrameText m_frame;
    QTimer m_timer;
    int m_written = 0;
};

using test::kMaxStallMs;
using test::StallMeter;

// What a reader saw committed: the readings up to an id, their number and a sum over their
// times and pH, read in one transaction.
struct Seen {
    std::int64_t maxId = 0;
    std::int64_t count = 0;
    std::int64_t checksum = 0;
    bool operator==(const Seen&) const = default;
};

// Another program reading the history while the monitor writes it.
class HistoryReader {
public:
    explicit HistoryReader(QString path) : m_path(std::move(path)) {}
    ~HistoryReader() { sqlite3_close_v2(m_db); }
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Nothing while the file is not there yet or is still being made.
    std::optional<Seen> Look(std::int64_t upToId = -1) {
        if (m_db == nullptr) {
            if (!QFile::exists(m_path) ||
                sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                                nullptr) != SQLITE_OK) {
                sqlite3_close_v2(m_db);
                m_db = nullptr;
                return std::nullopt;
            }
            sqlite3_busy_timeout(m_db, 2000);
        }
        const std::string sql =
            "SELECT coalesce(max(id), 0), count(*), coalesce(sum(t % 100000 + coalesce(ph, 0)), 0)"
            " FROM readings" +
            (upToId >= 0 ? " WHERE id <= " + std::to_string(upToId) : std::string());
        sqlite3_stmt* stmt = nullptr;
        std::optional<Seen> seen;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            seen = Seen{sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1),
                        sqlite3_column_int64(stmt, 2)};
        }
        sqlite3_finalize(stmt);
        return seen;
    }
    std::string Text(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string text = "<no answer>";
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return text;
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
};

}  // namespace qeb::faults
