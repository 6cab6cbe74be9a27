/*
 * Thin wrappers over SQLite's C interface. Check and Execute turn failing result codes into
 * SqlFailure exceptions. Statement owns one prepared statement with chainable binds, stepping and
 * column readers, and maps NULL to NaN or to -1 in both directions. Step resets the statement
 * whenever it reaches the end or fails, and ResetOnExit covers loops that leave before that.
 */
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// The thin layer over SQLite's C interface that the history store's files share; not for use
// outside src/history.
namespace qeb::history {

// The "no value" of real numbers: it is bound as NULL, and NULL columns are read back as it.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A failed SQLite call inside the store; caught where the caller's answer is made.
struct SqlFailure {
    int code = SQLITE_ERROR;
    std::string message;
};

// SQLITE_ROW and SQLITE_DONE count as success, because sqlite3_step returns them.
inline void Check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) {
        throw SqlFailure{result, sqlite3_errmsg(db)};
    }
}

inline void Execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    // SQLite allocates the error text; it is copied into the failure before sqlite3_free releases
    // it.
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        SqlFailure failure{result, message != nullptr ? message : sqlite3_errstr(result)};
        sqlite3_free(message);
        throw failure;
    }
}

// Extended result codes keep the primary code in the low eight bits, so SQLITE_BUSY_SNAPSHOT (517)
// & 0xff gives SQLITE_BUSY (5).
inline bool IsBusy(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// A prepared statement, reset after every use so it never holds a read transaction open.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        // If preparing fails, Check throws out of the constructor, so no Statement exists to
        // finalize.
        Check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        Check(m_db, sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    // NaN and the unknown -1 of whole numbers are NULL.
    Statement& BindNumber(int index, double value) {
        // Infinities fail std::isfinite as NaN does, so they are stored as NULL too.
        Check(m_db, std::isfinite(value) ? sqlite3_bind_double(m_stmt, index, value)
                                         : sqlite3_bind_null(m_stmt, index));
        return *this;
    }
    Statement& BindWhole(int index, long value, long unknown) {
        // For example, BindWhole(3, -1, -1) binds NULL, while BindWhole(3, 0, -1) binds 0.
        Check(m_db, value == unknown ? sqlite3_bind_null(m_stmt, index)
                                     : sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& BindText(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary UTF-8 buffer of the
        // QString overload may go right after the call.
        Check(m_db, sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindText(int index, const QString& text) { return BindText(index, text.toUtf8()); }
    Statement& BindText(int index, const QByteArray& text) {
        return BindText(index, std::string_view(text.constData(), text.size()));
    }

    // True while there is a row.
    bool Step() {
        // On SQLITE_DONE or an error, the statement is reset before the result is checked, so it
        // is ready for reuse even when Check throws.
        const int result = sqlite3_step(m_stmt);
        if (result == SQLITE_ROW) {
            return true;
        }
        Reset();
        Check(m_db, result);
        return false;
    }
    // Steps past any rows, for statements run only for what they change.
    void Run() {
        while (Step()) {
        }
    }
    void Reset() {
        sqlite3_reset(m_stmt);
        // Bindings are cleared as well, so a later use cannot pick up the last use's values.
        sqlite3_clear_bindings(m_stmt);
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    double Real(int column) const { return sqlite3_column_double(m_stmt, column); }
    // Stored as whole hundredths, so 725 reads as 7.25 and NULL as NaN.
    double Hundredths(int column) const {
        return IsNull(column) ? kNaN : static_cast<double>(Int(column)) / 100.0;
    }
    int WholeOrUnknown(int column) const {
        // The reverse of BindWhole with -1 as the unknown value.
        return IsNull(column) ? -1 : static_cast<int>(Int(column));
    }
    std::string_view Text(int column) const {
        // The view points into SQLite's row buffer and is good only until the next Step or Reset;
        // column_text is called before column_bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text == nullptr
                   ? std::string_view()
                   : std::string_view(
                         text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }
    QString QText(int column) const {
        const std::string_view text = Text(column);
        // Copies the text, so the QString outlives the row.
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement that a loop left early (an exception, or enough rows).
class ResetOnExit {
public:
    // Holds a reference only; the statement must outlive this guard.
    explicit ResetOnExit(Statement& statement) : m_statement(statement) {}
    ~ResetOnExit() { m_statement.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement& m_statement;
};

}  // namespace qeb::history
