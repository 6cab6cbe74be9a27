/*
 * Checks the history store against the files it meets. A new file must get its schema and reopen,
 * while a text file, another program's database, a damaged file or a newer schema must be refused
 * without a changed byte. A checkpoint cut off half way must still open with every reading, and a
 * read-only file must still export. A reading open beside a live writer must leave the writer's
 * files alone. Measurement logs must import once per controller, and readings a killed writer
 * reported committed must be found. HistoryFilesTest gives each test its own temporary folder and
 * a ready-made small history, and ImportTest adds an open store and a logs folder.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <iostream>
#include <optional>
#include <random>

#include "history/history_store.h"
#include "history/sqlite_file.h"
#include "support/read_only_path.h"
#include "support/temp_folder.h"

namespace qeb::history {
namespace {

using test::FileBytes;
using test::SqliteFile;

// The program name that every writing Open in these tests passes to the store.
const QString kProgram = QStringLiteral("qeb01");

// Replaces the whole file with `bytes`; its ASSERTs end only this helper, so a caller goes on
// after a failed write and fails later on the content.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// From epoch second 0 to 2^40 seconds, which is far past any moment these tests store, so a query
// with it covers every reading.
TimeRange Everything() {
    return {0, std::int64_t{1} << 40};
}

class HistoryFilesTest : public ::testing::Test {
protected:
    // A name inside the fixture's temporary folder, which is made fresh for each test.
    QString Path(const QString& name) const { return m_folder.FilePath(name); }

    // A history with a few readings, closed again.
    QString MakeHistory(const QString& name) {
        // Twenty readings, 18:00:00 to 18:00:19 of one day, all within one minute, are flushed.
        // The store is destroyed on return, so the file is closed when the caller gets the path.
        const QString path = Path(name);
        auto store = HistoryStore::Open(path, kProgram);
        for (int s = 0; s < 20; ++s) {
            store->AddReading(
                {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
                QDateTime(QDate(2026, 12, 12), QTime(18, 0, s)), "/dev/ttyUSB0");
        }
        store->Flush();
        return path;
    }

    test::TempWorkingFolder m_folder;
};

// What a refused file must look like afterwards: exactly as before.
void ExpectRefusedUntouched(const QString& path, HistoryError::Reason reason) {
    // The bytes are taken before the Open and compared after it, whether Open threw or wrongly
    // returned a store, which is then dropped at once.
    const QByteArray before = FileBytes(path);
    try {
        HistoryStore::Open(path, kProgram);
        ADD_FAILURE() << "opened " << path.toStdString();
    } catch (const HistoryError& error) {
        EXPECT_EQ(error.reason(), reason) << error.what();
        // The message has to name the file by its name alone, without its folder.
        EXPECT_NE(std::string(error.what()).find(QFileInfo(path).fileName().toStdString()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(FileBytes(path), before) << "the file was changed";
}

TEST_F(HistoryFilesTest, NewFileGetsTheSchemaAndReopens) {
    const QString path = MakeHistory(QStringLiteral("new.sqlite"));
    SqliteFile file(path);
    // The application id and user_version 1 are what a new file gets, and journal_mode "wal" is
    // why the other tests look for a "-wal" file beside it.
    EXPECT_EQ(file.Number("PRAGMA application_id"), 0x51454231);
    EXPECT_EQ(file.Number("PRAGMA user_version"), 1);
    EXPECT_EQ(file.Text("PRAGMA journal_mode"), "wal");
    auto store = HistoryStore::Open(path, kProgram);
    EXPECT_EQ(store->Readings(Everything(), kReadingGapSecs).size(), 20u);
}

TEST_F(HistoryFilesTest, TextFileIsRefusedAndLeftAlone) {
    const QString path = Path(QStringLiteral("notes.sqlite"));
    // A plain text file that only carries the database extension.
    WriteFile(path, "Water change on Sunday\n");
    ExpectRefusedUntouched(path, HistoryError::Reason::NotHistory);
}

TEST_F(HistoryFilesTest, OtherProgramsDatabaseIsRefusedAndLeftAlone) {
    const QString path = Path(QStringLiteral("other.sqlite"));
    {
        // The scope closes this connection before the store looks at the file.
        SqliteFile other(path);
        other.Execute("CREATE TABLE fish(name TEXT); INSERT INTO fish VALUES('neon')");
    }
    ExpectRefusedUntouched(path, HistoryError::Reason::NotHistory);
    SqliteFile other(path);
    // The schema still lists only "fish", so the refused open added no table of its own.
    EXPECT_EQ(other.Text("SELECT group_concat(name) FROM sqlite_schema"), "fish");
}

// `shows` only describes the case for a reader; the test names come from the index.
struct DamageCase {
    const char* shows;
    // Applied to the bytes of a good history.
    void (*damage)(QByteArray& bytes);
};

class DamagedFileTest : public HistoryFilesTest,
                        public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, IsRefusedAndLeftByteForByte) {
    const QString good = MakeHistory(QStringLiteral("good.sqlite"));
    // A TRUNCATE checkpoint copies every page out of the -wal into the main file and empties the
    // log, so the bytes copied next hold the whole database and a damage case cannot miss readings
    // kept only in the log.
    SqliteFile(good).Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    QByteArray bytes = FileBytes(good);
    // More than 8192 bytes makes sure the cut at 5000 and the overwrite up to 4096 land inside
    // real content.
    ASSERT_GT(bytes.size(), 8192);
    GetParam().damage(bytes);
    const QString path = Path(QStringLiteral("damaged.sqlite"));
    WriteFile(path, bytes);
    ExpectRefusedUntouched(path, HistoryError::Reason::Damaged);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFileTest,
                         ::testing::Values(DamageCase{"the table list overwritten",
                                                      [](QByteArray& b) {
                                                          // Bytes 100 to 4095 are overwritten with a pattern
                                                          // that changes from byte to byte. That is the first
                                                          // page after SQLite's 100-byte file header, the page
                                                          // that holds the schema table.
                                                          for (int i = 100; i < 4096; ++i) {
                                                              b[i] = static_cast<char>(0xA5 ^ i);
                                                          }
                                                      }},
                                           DamageCase{"cut short, as by a copy that stopped",
                                                      [](QByteArray& b) { b.truncate(5000); }},
                                           DamageCase{"a page size that cannot be",
                                                      [](QByteArray& b) {
                                                          // Bytes 16 and 17 of the SQLite header hold the page
                                                          // size, big-endian. 0x0300 makes it 768, which is
                                                          // not a power of two.
                                                          b[16] = 0x03;
                                                          b[17] = 0x00;
                                                      }}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// kill -9 or a power cut while a checkpoint copies the log back: the first page, with the new
// page count, is in the file, the pages past its old end are not yet. That is no damage.
TEST_F(HistoryFilesTest, CheckpointStoppedHalfWayOpensWithEveryReading) {
    // 3000 readings, one a second from 10:00, make a file of many pages, so half of it is a real
    // cut.
    const QString live = Path(QStringLiteral("live.sqlite"));
    auto store = HistoryStore::Open(live, kProgram);
    constexpr int kReadings = 3000;
    for (int s = 0; s < kReadings; ++s) {
        store->AddReading(
            {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
            QDateTime(QDate(2026, 12, 12), QTime(10, 0)).addSecs(s), "/dev/ttyUSB0");
    }
    store->Flush();
    // Another connection's checkpoint copies every page back; the store still holds the log.
    ASSERT_EQ(SqliteFile(live).Text("PRAGMA wal_checkpoint(PASSIVE)"), "0") << "busy";
    const QByteArray database = FileBytes(live);
    // The -wal is still there because the store that wrote it is still open, and it still holds
    // every page the checkpoint copied.
    const QByteArray log = FileBytes(live + QStringLiteral("-wal"));
    ASSERT_GT(database.size(), 16 * 4096);
    ASSERT_GT(log.size(), 0);

    const QString killed = Path(QStringLiteral("killed.sqlite"));
    // The first half of the file is kept, rounded down to whole 4096-byte pages. A 100000-byte
    // file gives 100000/2/4096*4096 = 49152. The log written beside it lets the open replay the
    // missing pages.
    WriteFile(killed, database.left(database.size() / 2 / 4096 * 4096));
    WriteFile(killed + QStringLiteral("-wal"), log);
    auto reopened = HistoryStore::Open(killed, kProgram);
    EXPECT_EQ(reopened->Readings(Everything(), kReadingGapSecs).size(),
              static_cast<std::size_t>(kReadings));
    // The store is closed first, so the integrity check runs on a file nobody else holds.
    reopened.reset();
    EXPECT_EQ(SqliteFile(killed).Text("PRAGMA integrity_check"), "ok");
}

// `file` makes the database read-only and `folder` makes its folder read-only.
struct ReadOnlyCase {
    const char* shows;
    bool file;
    bool folder;  // no -wal and -shm can be made beside the file
};

class ReadOnlyHistoryTest : public HistoryFilesTest,
                            public ::testing::WithParamInterface<ReadOnlyCase> {};

// A history the user may only read (a copy, the file of the monitor's service user) exports
// whole; a store that would write it says it cannot, never that a healthy file is damaged.
TEST_P(ReadOnlyHistoryTest, ExportsWholeAndAWritingOpenSaysItCannotWrite) {
    const QString path = MakeHistory(QStringLiteral("kept.sqlite"));
    const QByteArray before = FileBytes(path);
    // The optionals create only the guards the case asks for, and each one stays alive to the end
    // of the test.
    std::optional<test::ReadOnlyPath> file;
    std::optional<test::ReadOnlyPath> folder;
    if (GetParam().file) {
        file.emplace(path);
    }
    if (GetParam().folder) {
        folder.emplace(m_folder.Path());
    }
    // Where the guard cannot take hold, `Held()` is false and the case fails with that reason
    // instead of testing a writable file.
    ASSERT_TRUE((!file || file->Held()) && (!folder || folder->Held()))
        << "cannot make it read-only here";
    {
        // The reading store lives in this scope so it is closed before the writing Open below.
        auto reader = HistoryStore::OpenForReading(path);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(reader->ExportCsv(Everything(), out), 20);
        // Each exported row starts after a CRLF with the date and "18:00:", so all 20 readings are
        // counted; the header line has no date.
        EXPECT_EQ(out.data().count("\r\n2026-12-12;18:00:"), 20);
        // All 20 readings fall in one minute, so there is one minute summary.
        EXPECT_EQ(reader->Summaries(Everything(), SummaryStep::Minute, kSummaryGapSecs).size(), 1u);
    }
    try {
        HistoryStore::Open(path, kProgram);
        ADD_FAILURE() << "opened for writing";
    } catch (const HistoryError& error) {
        // The open must fail as CannotOpen. The next check makes sure the message never calls a
        // healthy file damaged.
        EXPECT_EQ(error.reason(), HistoryError::Reason::CannotOpen) << error.what();
        EXPECT_EQ(std::string(error.what()).find("damaged"), std::string::npos) << error.what();
    }
    EXPECT_EQ(FileBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyHistoryTest,
                         ::testing::Values(ReadOnlyCase{"the file may only be read", true, false},
                                           ReadOnlyCase{"its folder may only be read", false, true},
                                           ReadOnlyCase{"the file and its folder", true, true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// An export while the monitor writes: the reader sees what the writer committed, and neither
// the file nor the writer's log changes by a byte, though the readings are years past any keep
// period a store might have.
TEST_F(HistoryFilesTest, ReadingOpenBesideALiveWriterChangesNoByte) {
    const QString path = Path(QStringLiteral("live.sqlite"));
    auto writer = HistoryStore::Open(path, kProgram);
    // 400 days back, one reading a minute: 600 readings cover ten hours, far older than any keep
    // period.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-400);
    constexpr int kReadings = 600;
    for (int i = 0; i < kReadings; ++i) {
        writer->AddReading(
            {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
            longAgo.addSecs(60 * i), "/dev/ttyUSB0");
    }
    ASSERT_EQ(writer->Flush().committedReadings, kReadings);
    const QByteArray database = FileBytes(path);
    const QByteArray log = FileBytes(path + QStringLiteral("-wal"));
    // A non-empty log means the committed readings may still sit only in the writer's -wal, so the
    // reader has to read through that log to find them.
    ASSERT_GT(log.size(), 0) << "the readings are still in the writer's log";
    {
        auto reader = HistoryStore::OpenForReading(path);
        EXPECT_EQ(reader->Readings(Everything(), kReadingGapSecs).size(),
                  static_cast<std::size_t>(kReadings));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(reader->ExportCsv(Everything(), out), kReadings);
        // Additions to a reading store are refused, never written.
        reader->AddReading(
            {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
            QDateTime::currentDateTime(), "/dev/ttyUSB0");
        // The flush of the reading store returns no commit and a failure to report, which is how
        // the refused addition shows.
        const FlushResult refused = reader->Flush();
        EXPECT_EQ(refused.committedReadings, 0);
        EXPECT_TRUE(refused.failureToReport);
    }
    // Neither the reading open, nor its refused flush, nor its close changed a byte of the
    // database or of the writer's log.
    EXPECT_EQ(FileBytes(path), database);
    EXPECT_EQ(FileBytes(path + QStringLiteral("-wal")), log);
    // Once the writer closes, a separate connection still counts 600 readings, so the refused
    // addition never landed.
    writer.reset();
    EXPECT_EQ(SqliteFile(path).Number("SELECT count(*) FROM readings"), kReadings);
}

TEST_F(HistoryFilesTest, ReadingOpenOfAMissingFileSaysSoAndMakesNone) {
    const QString path = Path(QStringLiteral("none.sqlite"));
    try {
        HistoryStore::OpenForReading(path);
        ADD_FAILURE() << "opened";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error.reason(), HistoryError::Reason::CannotOpen) << error.what();
    }
    // The folder is empty: the failed open made no database, -wal or -shm file.
    EXPECT_EQ(QDir(m_folder.Path()).entryList(QDir::Files), QStringList());
}

TEST_F(HistoryFilesTest, NewerSchemaIsRefusedAndLeftAlone) {
    const QString path = MakeHistory(QStringLiteral("newer.sqlite"));
    {
        SqliteFile newer(path);
        // A user_version above the store's 1 stands for a schema from a newer program.
        newer.Execute("PRAGMA user_version = 2");
        // The checkpoint writes the raised version into the main file, which is the file the
        // refusal test snapshots.
        newer.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    ExpectRefusedUntouched(path, HistoryError::Reason::NewerSchema);
}

// A measurement log as the program writes it: header, first row with seconds, then minutes.
QByteArray Log(const std::vector<std::string>& rows) {
    // Every line, the header included, ends in CRLF, as the program writes its logs.
    QByteArray text = "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n";
    for (const std::string& row : rows) {
        text += QByteArray::fromStdString(row) + "\r\n";
    }
    return text;
}

class ImportTest : public HistoryFilesTest {
protected:
    void SetUp() override {
        m_store = HistoryStore::Open(Path(QStringLiteral("history.sqlite")), kProgram);
        // Keeping 0 days is the setting under which the other import tests count their rows as
        // readings; the summaries test sets 30 itself.
        m_store->SetKeepReadingsDays(0);
        ASSERT_TRUE(QDir(m_folder.Path()).mkdir(QStringLiteral("logs")));
    }
    QString LogPath(const QString& name) const { return Path(QStringLiteral("logs/") + name); }
    std::unique_ptr<HistoryStore> m_store;
};

TEST_F(ImportTest, LogRowsBecomeReadingsAcrossMidnightAndExportAsLogged) {
    WriteFile(
        LogPath(QStringLiteral("2026-12-12 {235830}    2026-12-13 {000200}.csv")),
        Log({"23:58:30;7,05;6,90;7,10;25,3;4;20;on;off", "23:59;7,06;6,90;7,10;25,4;4;20;off;on",
             "00:00;7,07;6,90;7,10;'=2;4;20;;off", "00:01;>10;6,90;7,10;0;0;20;off;off"}));
    // Collects (done, count) from each progress call so the calls can be checked in order.
    std::vector<std::pair<int, int>> progress;
    const ImportReport report = m_store->ImportLogs(
        {LogPath(QStringLiteral("2026-12-12 {235830}    2026-12-13 {000200}.csv"))}, QString(),
        [&](int done, int count, const QString&, double) { progress.emplace_back(done, count); });
    EXPECT_EQ(report.filesImported, 1);
    EXPECT_EQ(report.readingsAdded, 4);
    EXPECT_TRUE(report.refusals.empty());
    // One file gives two calls, (0, 1) before it and (1, 1) after it.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));

    const auto readings = m_store->Readings(Everything(), kReadingGapSecs);
    ASSERT_EQ(readings.size(), 4u);
    // The file name gives the start date, so the "00:00" row after "23:59" lands on the 13th.
    EXPECT_EQ(readings[2].timeSecs, QDateTime(QDate(2026, 12, 13), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(readings[1].ph, 7.06);
    EXPECT_TRUE(readings[1].co2On);
    // Imported with no port given, the readings carry an empty port.
    EXPECT_EQ(readings[1].port, QString());
    EXPECT_DOUBLE_EQ(readings[3].ph, 10.0);  // ">10" is the top of the scale
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    m_store->ExportCsv(Everything(), out);
    // The export gives back the logged text field by field, "'=2" and the empty O2 field included,
    // now with a date and full seconds.
    EXPECT_EQ(out.data().toStdString(),
              "Date;Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
              "2026-12-12;23:58:30;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
              "2026-12-12;23:59:00;7,06;6,90;7,10;25,4;4;20;off;on\r\n"
              "2026-12-13;00:00:00;7,07;6,90;7,10;'=2;4;20;;off\r\n"
              "2026-12-13;00:01:00;>10;6,90;7,10;0;0;20;off;off\r\n");
}

TEST_F(ImportTest, SecondImportAndMinutesRecordedLiveAddNothing) {
    const QString log = LogPath(QStringLiteral("2026-12-12 {180005}.csv"));
    WriteFile(log, Log({"18:00:05;7,05;6,90;7,10;25,3;4;20;on;off",
                        "18:01;7,06;6,90;7,10;25,3;4;20;on;off",
                        "18:02;7,07;6,90;7,10;25,3;4;20;on;off"}));
    // The run was also recorded live at 18:01.
    m_store->AddReading(
        {"7,06", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
        QDateTime(QDate(2026, 12, 12), QTime(18, 1, 7)), "/dev/ttyUSB0");
    // The live reading at 18:01:07 stands for the log's 18:01 row: the first import adds 18:00:05
    // and 18:02 and holds one.
    const ImportReport first = m_store->ImportLogs({log}, QString());
    EXPECT_EQ(first.readingsAdded, 2);
    EXPECT_EQ(first.readingsAlreadyStored, 1);
    // A second import counts the file as imported but finds all three rows stored already.
    const ImportReport second = m_store->ImportLogs({log}, QString());
    EXPECT_EQ(second.filesImported, 1);
    EXPECT_EQ(second.readingsAdded, 0);
    EXPECT_EQ(second.readingsAlreadyStored, 3);
    EXPECT_EQ(m_store->Readings(Everything(), kReadingGapSecs).size(), 3u);
    const auto minutes = m_store->Summaries(Everything(), SummaryStep::Minute, kSummaryGapSecs);
    ASSERT_EQ(minutes.size(), 3u);
    // One reading for each minute shows that no summary was counted twice.
    for (const Summary& minute : minutes) {
        EXPECT_EQ(minute.readingCount, 1);
    }
}

// Two tanks, two controllers on two ports, one history: each log goes to its own controller and
// no log adds a minute twice, whichever controller the keeper had chosen when importing it.
TEST_F(ImportTest, ALogOfASecondControllerAddsItsRowsAndNoLogAddsTwice) {
    const QString tankA = LogPath(QStringLiteral("2026-12-12 {180005}.csv"));
    WriteFile(tankA, Log({"18:00:05;7,05;6,90;7,10;25,3;4;20;on;off",
                          "18:01;7,06;6,90;7,10;25,3;4;20;on;off",
                          "18:02;7,07;6,90;7,10;25,3;4;20;on;off"}));
    QDir().mkpath(Path(QStringLiteral("logs/b")));
    const QString tankB = Path(QStringLiteral("logs/b/2026-12-12 {180009}.csv"));
    WriteFile(tankB, Log({"18:00:09;6,52;6,40;6,60;31,0;5;15;off;on",
                          "18:01;6,53;6,40;6,60;31,0;5;15;off;on",
                          "18:02;6,51;6,40;6,60;31,0;5;15;off;on"}));
    // Tank A's controller was recorded live, each minute's first frame as its log wrote it.
    const char* phs[] = {"7,05", "7,06", "7,07"};
    for (int minute = 0; minute < 3; ++minute) {
        m_store->AddReading(
            {phs[minute], "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
            QDateTime(QDate(2026, 12, 12), QTime(18, minute, 5)), QStringLiteral("/dev/ttyUSB0"));
    }
    // The live readings are committed first, so every import below has them to compare against.
    m_store->Flush();
    const QString portA = QStringLiteral("/dev/ttyUSB0");
    const QString portB = QStringLiteral("/dev/ttyUSB1");
    // Each step is one import, the port chosen for it, and the readings it must add and hold. The
    // steps run in order, and each count depends on the steps before it.
    const struct {
        const char* shows;
        QString log;
        QString port;
        int added;
        int held;
    } steps[] = {
        {"tank A's log, imported while B's port is chosen: its rows are A's live readings", tankA,
         portB, 0, 3},
        {"tank B's log adds its rows as B's", tankB, portB, 3, 0},
        {"tank B's log again adds nothing", tankB, portB, 0, 3},
        {"tank B's log again, A's port chosen: its rows are stored already", tankB, portA, 0, 3},
        {"tank A's log under A's port: recorded live", tankA, portA, 0, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shows);
        const ImportReport report = m_store->ImportLogs({step.log}, step.port);
        EXPECT_EQ(report.filesImported, 1);
        EXPECT_EQ(report.readingsAdded, step.added);
        EXPECT_EQ(report.readingsAlreadyStored, step.held);
    }
    // Only A's live port and B's port appear; no import added a port of its own.
    EXPECT_EQ(m_store->Ports(), (QStringList{portA, portB}));
    const auto b = m_store->Readings(Everything(), kReadingGapSecs, portB);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_DOUBLE_EQ(b[0].ph, 6.52);
    EXPECT_EQ(b[0].port, portB);
    EXPECT_EQ(m_store->Readings(Everything(), kReadingGapSecs, portA).size(), 3u);
    // The export shows one controller at a time.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Filtered to B's port, the export returns B's three rows and none of A's pH values.
    EXPECT_EQ(m_store->ExportCsv(Everything(), out, portB), 3);
    EXPECT_TRUE(out.data().contains("2026-12-12;18:01:00;6,53;6,40;6,60;31,0;5;15;off;on"));
    EXPECT_FALSE(out.data().contains(";7,06;"));
}

// Where retention left only a minute's summary, its first pH tells the rows stored before, by a
// log imported before controllers were told apart (no port) or under any port, from another
// controller's.
TEST_F(ImportTest, WhereOnlySummariesAreLeftTheFirstPhTellsARowStoredBefore) {
    // With 30 days kept, readings this old are dropped, which leaves only their minute summaries
    // to match against.
    m_store->SetKeepReadingsDays(30);
    const QString log = LogPath(QStringLiteral("2026-01-05 {080000}.csv"));
    WriteFile(log, Log({"08:00:00;7,05;6,90;7,10;25,3;4;20;on;off",
                        "08:01;7,06;6,90;7,10;25,3;4;20;on;off"}));
    QDir().mkpath(Path(QStringLiteral("logs/b")));
    const QString tankB = Path(QStringLiteral("logs/b/2026-01-05 {080003}.csv"));
    WriteFile(tankB, Log({"08:00:03;6,52;6,90;7,10;25,3;4;20;on;off",
                          "08:01;6,53;6,90;7,10;25,3;4;20;on;off"}));
    // The first import has no port; importing it again under ttyUSB0 finds both rows by the first
    // pH of their minutes.
    EXPECT_EQ(m_store->ImportLogs({log}, QString()).readingsAdded, 2);
    const ImportReport again = m_store->ImportLogs({log}, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(again.readingsAdded, 0);
    EXPECT_EQ(again.readingsAlreadyStored, 2);
    // Tank B's first pH values differ from A's, so under ttyUSB1 its two rows are added; under
    // ttyUSB0 again they match the rows just stored.
    EXPECT_EQ(m_store->ImportLogs({tankB}, QStringLiteral("/dev/ttyUSB1")).readingsAdded, 2);
    EXPECT_EQ(m_store->ImportLogs({tankB}, QStringLiteral("/dev/ttyUSB0")).readingsAdded, 0);
    // No ttyUSB0 port appears, because nothing was ever added under it.
    EXPECT_EQ(m_store->Ports(), (QStringList{QString(), QStringLiteral("/dev/ttyUSB1")}));
}

TEST_F(ImportTest, BadFilesAreNamedAndSkippedWhileTheOthersLoad) {
    WriteFile(
        LogPath(QStringLiteral("2026-12-10 {080000}.csv")),
        Log({"08:00:00;7,05;6,90;7,10;25,3;4;20;on;off", "08:01;7,05;6,90;7,10;25,3;4;20;on;off"}));
    WriteFile(LogPath(QStringLiteral("2026-12-11 {080000}.csv")),
              Log({"08:00:00;7,05;6,90;7,10;25,3;4;20;on;off"}));
    // A log whose last row is broken: nothing of it may load, not even its good rows.
    WriteFile(LogPath(QStringLiteral("2026-12-12 {080000}.csv")),
              Log({"08:00:00;7,05;6,90;7,10;25,3;4;20;on;off",
                   "08:01;7,05;6,90;7,10;25,3;4;20;on;off", "08:02;7,05;6,90"}));
    WriteFile(LogPath(QStringLiteral("prices.csv")), "Fish;Price\r\nNeon;2\r\n");
    WriteFile(LogPath(QStringLiteral("2026-12-13 {080000}.csv")), "Fish;Price\r\nNeon;2\r\n");

    // Passing the folder imports every file in it. The 10th adds 2 rows and the 11th 1, which
    // gives 3 readings from 2 files.
    const ImportReport report = m_store->ImportLogs({Path(QStringLiteral("logs"))}, QString());
    EXPECT_EQ(report.filesImported, 2);
    EXPECT_EQ(report.readingsAdded, 3);
    ASSERT_EQ(report.refusals.size(), 3u);
    const std::string refusals =
        report.refusals[0] + "\n" + report.refusals[1] + "\n" + report.refusals[2];
    for (const char* name : {"2026-12-12 {080000}.csv", "prices.csv", "2026-12-13 {080000}.csv"}) {
        EXPECT_NE(refusals.find(name), std::string::npos) << name << " in\n" << refusals;
    }
    const TimeRange twelfth{QDateTime(QDate(2026, 12, 12), QTime(0, 0)).toSecsSinceEpoch(),
                            QDateTime(QDate(2026, 12, 13), QTime(0, 0)).toSecsSinceEpoch()};
    // The 12th has neither readings nor summaries: the good rows of the refused log were not kept
    // either.
    EXPECT_TRUE(m_store->Readings(twelfth, kReadingGapSecs).empty());
    EXPECT_TRUE(m_store->Summaries(twelfth, SummaryStep::Minute, kSummaryGapSecs).empty());
}

// A writer killed at a random moment, again and again, on one file: every reading it said was
// committed is there afterwards, and the file stays whole.
TEST(HistoryCrashTest, CommittedReadingsSurviveSigkill) {
    test::TempWorkingFolder folder;
    const QString path = folder.FilePath(QStringLiteral("crash.sqlite"));
    // Thirty runs on one file. Each run starts 10,000,000 seconds after the one before, the
    // writer's own reading limit, so runs never overlap; run 3 starts at 1,730,000,000.
    constexpr int kRuns = 30;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 60);
    std::int64_t totalReported = 0;
    for (int run = 0; run < kRuns; ++run) {
        const std::int64_t first = 1'700'000'000 + std::int64_t{run} * 10'000'000;
        QProcess writer;
        writer.start(QStringLiteral(QEB_HISTORY_CRASH_WRITER), {path, QString::number(first)});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // Some runs die before their first commit, most in the middle of writing.
        const int delay = delayMs(random);
        // Every fifth run is killed without waiting for output, so it may die while creating the
        // file or before its first commit. The others wait until one commit was printed.
        if (run % 5 != 0) {
            ASSERT_TRUE(writer.waitForReadyRead(5000))
                << writer.readAllStandardError().toStdString();
        }
        QThread::msleep(static_cast<unsigned long>(delay));
        writer.kill();  // SIGKILL
        ASSERT_TRUE(writer.waitForFinished(5000));
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit)
            << "seed " << seed << ": " << writer.readAllStandardError().toStdString();
        const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
        // Starting at first - 1 gives 0 reported when nothing was printed; otherwise the last
        // printed moment is the last commit reported.
        std::int64_t lastCommitted = first - 1;
        for (const QByteArray& line : lines) {
            if (!line.isEmpty()) {
                lastCommitted = line.toLongLong();
            }
        }
        // For example, first 1,700,000,000 and a last line of 1,700,000,006 give 7 readings.
        const std::int64_t reported = lastCommitted - first + 1;
        // Killed while making the file: no file, or a whole one.
        if (!QFileInfo::exists(path)) {
            ASSERT_EQ(reported, 0);
            continue;
        }
        SqliteFile file(path);
        ASSERT_EQ(file.Text("PRAGMA integrity_check"), "ok") << "seed " << seed << " run " << run;
        // Only moments up to the last reported commit are counted. Later readings may have been
        // committed without being printed yet, and the count must match exactly.
        const std::int64_t stored =
            file.Number("SELECT count(*) FROM readings WHERE t BETWEEN " + std::to_string(first) +
                        " AND " + std::to_string(lastCommitted));
        ASSERT_EQ(stored, reported) << "seed " << seed << " run " << run;
        // Summaries were committed with their readings, never apart.
        const std::string run = " BETWEEN " + std::to_string(first - 3600) + " AND " +
                                std::to_string(first + 10'000'000);
        const std::int64_t readings = file.Number("SELECT count(*) FROM readings WHERE t" + run);
        // The window starts an hour before the run's first reading, so the minute and hour
        // summaries that hold it are counted. Their sums must equal the readings in the window.
        EXPECT_EQ(file.Number("SELECT sum(readings) FROM minutes WHERE start" + run), readings);
        EXPECT_EQ(file.Number("SELECT sum(readings) FROM hours WHERE start" + run), readings);
        totalReported += reported;
    }
    std::cout << "[ figures  ] " << kRuns << " kills (seed " << seed << "), " << totalReported
              << " readings reported committed, all found\n";
    // At least one run reported commits, so the checks above had readings to find.
    EXPECT_GT(totalReported, 0);
}

}  // namespace
}  // namespace qeb::history
