#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qeb::test {

// A plain SQLite connection beside the store: what another program (or a damaged copy) does to
// the file, and what the file holds without the store's own reading of it.
class SqliteFile {
public:
    explicit SqliteFile(const QString& path) {
        if (sqlite3_open(QFile::encodeName(path).constData(), &m_db) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~SqliteFile() { sqlite3_close_v2(m_db); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void Execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message != nullptr ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }
    // The first column of the first row, as text ("" for none).
    std::string Text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
        }
        std::string text;
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return text;
    }
    std::int64_t Number(const std::string& sql) { return std::stoll("0" + Text(sql)); }

private:
    sqlite3* m_db = nullptr;
};

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace qeb::test
