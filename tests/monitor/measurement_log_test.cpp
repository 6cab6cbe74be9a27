/*
 * Specifies MeasurementLog, which writes accepted status frames as rows of a semicolon-separated
 * file in the working folder. A file starts with a header and a row with seconds on the first
 * frame that sees the box ticked. After that it gets one row each time the minute changes, and it
 * is renamed with a stop stamp added when a frame sees the box cleared or when FinishLog runs. The
 * fixture pairs the log with a settable test clock, and each Frame call passes the minute read
 * from that clock, as the tick would. Later cases cover field escaping, errors on lost files and
 * folders, rows that cannot be written whole, the background sync, and rows surviving SIGKILL.
 */
#include "monitor/measurement_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"
#include "support/event_wait.h"
#include "support/file_size_limit.h"
#include "support/stall_meter.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"

namespace qeb::monitor {
namespace {

// A frame as the readout leaves it: PH with a point.
link::StatusFrame ReadoutFrame() {
    // Fields in StatusFrame order. The first eight are the ones a row shows, and "1" and "0" in
    // the two output fields are written as on and off.
    return {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"};
}

// Returns the marker text "<missing>" when the file cannot be opened, so a comparison against
// expected content fails with a readable value.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

QStringList FilesIn(const QString& folder) {
    // Only regular files, sorted by name, so that comparisons against a fixed list do not depend
    // on directory order.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class MeasurementLogTest : public testing::Test {
protected:
    // Built in declaration order: first the working folder, then the clock at 18:30:05, then a log
    // that reads that clock.
    test::TempWorkingFolder folder;
    test::TestClock clock{QDateTime(QDate(2016, 10, 1), QTime(18, 30, 5))};
    MeasurementLog log{clock};
    link::StatusFrame frame = ReadoutFrame();

    // Characters 3 and 4 of the HH:mm:ss text, which are the minute; 18:30:05 gives "30".
    std::string MinuteNow() const { return core::LongTimeText(clock.Now()).substr(3, 2); }
    // One accepted frame at the clock's time; the tick has seen the same minute.
    void Frame(bool ticked) { log.LogStep(frame, ticked, MinuteNow()); }
    // Moves the clock on one second at a time and logs one fresh frame per second, stopping once
    // the clock has reached `last` itself.
    void FramesEverySecondUntil(QTime last, bool ticked = true) {
        while (clock.Now().time() < last) {
            clock.AdvanceSeconds(1);
            frame = ReadoutFrame();
            Frame(ticked);
        }
    }
    QString Path(const char* name) const { return folder.FilePath(QString::fromUtf8(name)); }
};

TEST_F(MeasurementLogTest, FirstRowAtOnceThenOneRowWhenTheMinuteChanges) {
    Frame(true);
    FramesEverySecondUntil(QTime(18, 32, 30));

    // The file is named for the first frame's date and time. The first row has seconds, and later
    // rows carry only HH:mm, one per change of minute.
    EXPECT_EQ(FilesIn(folder.Path()), QStringList{QStringLiteral("2016-10-01 {183005}.csv")});
    EXPECT_EQ(ReadAll(Path("2016-10-01 {183005}.csv")),
              "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
              "18:30:05;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
              "18:31;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
              "18:32;7,05;6,90;7,10;25,3;4;20;on;off\r\n");
    EXPECT_FALSE(log.LogFinalized());
    // 147 frames: the counter stands at 1 while no file runs (as the cases after a stop show),
    // plus the first frame, plus the 145 frames from 18:30:06 to 18:32:30.
    EXPECT_EQ(log.LogFrameCount(), 1 + 1 + (2 * 60 + 25));
    EXPECT_EQ(log.LastLoggedMinute(), "32");
}

TEST_F(MeasurementLogTest, APauseWithoutFramesLeavesAGapAndTheNextFrameWritesAtOnce) {
    Frame(true);
    clock.SetTime(18, 45, 59);
    Frame(true);
    clock.SetTime(18, 45, 30);  // same minute as the last frame after a clock correction
    Frame(true);
    // The jump to 18:45:59 writes a row at once, although minutes 31 to 44 saw no frame. Going
    // back to 18:45:30 repeats the minute that was logged last, so that frame writes nothing.
    const QList<QByteArray> lines = ReadAll(Path("2016-10-01 {183005}.csv")).split('\n');
    ASSERT_EQ(lines.size(), 4);  // header, two rows, nothing after the last line end
    EXPECT_TRUE(lines[2].startsWith("18:45;"));
}

TEST(LogRowTest, FieldsAreWrittenAsASpreadsheetReadsThem) {
    const struct {
        const char* what;
        std::array<const char*, 8> fields;  // PH .. OutCO2
        const char* row;
    } cases[] = {
        {"plain frame",
         {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0"},
         "t;7,05;6,90;7,10;25,3;4;20;on;off"},
        {"a pH over the scale as the readout shows it",
         {"9,50", "6,90", "7,10", "0", "0", "20", "1", "0"},
         "t;>10;6,90;7,10;0;0;20;on;off"},
        {"a 9 with CO2 dosing on is a reading",
         {"9,50", "6,90", "7,10", "0", "0", "20", "0", "1"},
         "t;9,50;6,90;7,10;0;0;20;off;on"},
        {"unknown output states are empty",
         {"7,05", "6,90", "7,10", "25,3", "4", "20", "2", "?"},
         "t;7,05;6,90;7,10;25,3;4;20;;"},
        {"formula starts become text",
         {"=1+2", "+6,9", "-7,1", "@SUM(A1)", "4", "20", "1", "0"},
         "t;'=1+2;'+6,9;'-7,1;'@SUM(A1);4;20;on;off"},
        {"semicolons cannot shift the columns",
         {"7,05", "6,90", "7,10", "2;5", "4;", "=a;b", "1", "0"},
         "t;7,05;6,90;7,10;'2,5;'4,;'=a,b;on;off"},
        {"a formula sign later in the field is harmless",
         {"7,05", "6=9", "7+1", "25-3", "4@", "20", "1", "0"},
         "t;7,05;6=9;7+1;25-3;4@;20;on;off"},
        {"a quote cannot open a quoted field across the separators",
         {"\"7,05", "6,90", "7,10", "25,3", "4", "2\"0", "1", "0"},
         "t;'\"7,05;6,90;7,10;25,3;4;2\"0;on;off"},
        {"a carriage return inside a field cannot end the row",
         {"7,\r5", "6,90", "7,10", "25,3", "\r", "20", "1", "0"},
         "t;'7, 5;6,90;7,10;25,3;' ;20;on;off"},
        {"a leading tab is a formula start to some spreadsheets",
         {"7,05", "6,90", "7,10", "\t=1", "4", "20", "1", "0"},
         "t;7,05;6,90;7,10;'\t=1;4;20;on;off"},
        {"empty fields stay empty", {"", "", "", "", "", "", "", ""}, "t;;;;;;;;"},
    };
    // Each case fills the first eight fields by index and compares LogRow's output after the time
    // text "t". A PH of 9,50 with O2 on and CO2 off becomes ">10", but the same PH with CO2 on
    // stays as read. Output fields other than 1 or 0 are left empty. Semicolons become commas and
    // CRs become spaces. A field that starts with =, +, -, @, a tab or a quote, or that had a
    // character replaced, gets a leading apostrophe. The same signs later in a field are kept as
    // they are.
    for (const auto& c : cases) {
        link::StatusFrame frame;
        for (int i = 0; i < 8; ++i) {
            frame.Field(i) = c.fields[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(LogRow("t", frame), c.row) << c.what;
    }
}

TEST_F(MeasurementLogTest, FormulaFromTheDeviceIsWrittenAsText) {
    // The device's own text is escaped the same way inside LogStep: the leading = gets an
    // apostrophe and the semicolon becomes a comma.
    frame.PPM = "=HYPERLINK(\"x\";\"y\")";
    Frame(true);
    const QByteArray text = ReadAll(Path("2016-10-01 {183005}.csv"));
    EXPECT_TRUE(
        text.endsWith("\r\n18:30:05;7,05;6,90;7,10;'=HYPERLINK(\"x\",\"y\");4;20;on;off\r\n"))
        << text.toStdString();
}

TEST_F(MeasurementLogTest, ClearingTheBoxRenamesAtTheNextFrameWithItsTime) {
    Frame(true);
    FramesEverySecondUntil(QTime(19, 2, 10));
    // Cleared at 19:02:10; the next frame comes a second later.
    FramesEverySecondUntil(QTime(19, 2, 11), false);

    // The first frame with the box cleared, at 19:02:11, renames the file to its start name plus
    // four spaces and that frame's date and time. It adds no row and puts the counter back at 1.
    const QString finalName = QStringLiteral("2016-10-01 {183005}    2016-10-01 {190211}.csv");
    EXPECT_EQ(FilesIn(folder.Path()), QStringList{finalName});
    EXPECT_EQ(log.LogPath(), folder.FilePath(finalName));
    EXPECT_TRUE(log.LogFinalized());
    EXPECT_EQ(log.LogFrameCount(), 1);
    const QList<QByteArray> lines = ReadAll(folder.FilePath(finalName)).split('\n');
    // The 32 rows cover 18:31 to 19:02, and the last element is the empty piece after the final
    // newline.
    ASSERT_EQ(lines.size(), 2 + 32 + 1);  // header, 18:30:05, 18:31 .. 19:02
    EXPECT_EQ(lines[33], "19:02;7,05;6,90;7,10;25,3;4;20;on;off\r");

    // Later frames with the box clear write nothing; ticking again starts a new file.
    FramesEverySecondUntil(QTime(19, 5, 0), false);
    EXPECT_EQ(FilesIn(folder.Path()).size(), 1);
    // The first ticked frame after a stop starts a new file named for 19:05:01.
    FramesEverySecondUntil(QTime(19, 5, 1));
    EXPECT_EQ(FilesIn(folder.Path()),
              (QStringList{finalName, QStringLiteral("2016-10-01 {190501}.csv")}));
}

TEST_F(MeasurementLogTest, FramesThatSeeTheBoxClearCreateNothing) {
    // When no frame ever sees the box ticked, no file is made, and the log counts as finalized
    // with an empty path.
    Frame(false);
    FramesEverySecondUntil(QTime(18, 31, 0), false);
    EXPECT_TRUE(FilesIn(folder.Path()).isEmpty());
    EXPECT_TRUE(log.LogFinalized());
    EXPECT_TRUE(log.LogPath().isEmpty());
}

TEST_F(MeasurementLogTest, FinishingAtCloseRenamesTheOpenFile) {
    Frame(true);
    clock.SetTime(18, 40, 0);
    // FinishLog renames using the clock's time at the call, 18:40:00.
    log.FinishLog();
    EXPECT_EQ(FilesIn(folder.Path()),
              QStringList{QStringLiteral("2016-10-01 {183005}    2016-10-01 {184000}.csv")});
    EXPECT_TRUE(log.LogFinalized());
}

// Every call to Now() moves this clock on by a second, so two readings would give a name and a
// first row a second apart. Both show 23:59:59, the first reading, and FinishLog's own reading
// falls after midnight, on the next day.
TEST_F(MeasurementLogTest, NameAndFirstRowComeFromOneReadingOfTheClock) {
    // A clock that moves on every time it is read, across midnight.
    class MovingClock final : public core::Clock {
    public:
        QDateTime Now() const override {
            m_now = m_now.addSecs(1);
            return m_now;
        }
        qint64 MonotonicMs() const override { return 0; }
        mutable QDateTime m_now{QDate(2016, 10, 1), QTime(23, 59, 58)};
    } moving;
    MeasurementLog midnightLog(moving);
    midnightLog.LogStep(frame, true, "59");
    EXPECT_EQ(FilesIn(folder.Path()), QStringList{QStringLiteral("2016-10-01 {235959}.csv")});
    EXPECT_TRUE(ReadAll(Path("2016-10-01 {235959}.csv")).contains("\r\n23:59:59;"));
    midnightLog.FinishLog();
    EXPECT_EQ(FilesIn(folder.Path()),
              QStringList{QStringLiteral("2016-10-01 {235959}    2016-10-02 {000000}.csv")});
}

TEST(FinalPathTest, CsvLeavesOnlyTheFileName) {
    const QDateTime at(QDate(2016, 10, 1), QTime(19, 2, 10));
    const struct {
        const char* path;
        const char* finalPath;
    } cases[] = {
        {"/logs/2016-10-01 {183005}.csv", "/logs/2016-10-01 {183005}    2016-10-01 {190210}.csv"},
        {"/my.csv/x.csv/2016-10-01 {183005}.csv",
         "/my.csv/x.csv/2016-10-01 {183005}    2016-10-01 {190210}.csv"},
        {"/logs/a.csv.csv", "/logs/a    2016-10-01 {190210}.csv"},
        {"/logs/a.CSV", "/logs/a.CSV    2016-10-01 {190210}.csv"},
    };
    for (const auto& c : cases) {
        // The folder part is never touched. A trailing lowercase ".csv.csv" is removed as a whole
        // ("a.csv.csv" becomes "a" plus the stamp), and an uppercase ".CSV" stays part of the
        // name, before the stop stamp and ".csv" are added.
        EXPECT_EQ(MeasurementLog::FinalPath(QString::fromUtf8(c.path), at),
                  QString::fromUtf8(c.finalPath))
            << c.path;
    }
}

TEST_F(MeasurementLogTest, ARenameOntoAnExistingFileFailsAndKeepsBoth) {
    Frame(true);
    clock.SetTime(19, 2, 10);
    const QString taken = Path("2016-10-01 {183005}    2016-10-01 {190210}.csv");
    {
        QFile older(taken);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older log\r\n");
    }
    const QByteArray rows = ReadAll(Path("2016-10-01 {183005}.csv"));

    // The rename target already exists, so LogStep throws FileError. The older file and the
    // running file keep their contents, and the log stays unfinalized so that the next clearing
    // frame tries again with its own stamp.
    EXPECT_THROW(log.LogStep(frame, false, MinuteNow()), core::FileError);
    EXPECT_EQ(ReadAll(taken), "an older log\r\n");
    EXPECT_EQ(ReadAll(Path("2016-10-01 {183005}.csv")), rows);
    EXPECT_FALSE(log.LogFinalized());

    // The next frame, a second later, finds a free name.
    clock.AdvanceSeconds(1);
    log.LogStep(frame, false, MinuteNow());
    EXPECT_TRUE(log.LogFinalized());
    EXPECT_EQ(ReadAll(Path("2016-10-01 {183005}    2016-10-01 {190211}.csv")), rows);
    EXPECT_EQ(FilesIn(folder.Path()).size(), 2);
}

TEST_F(MeasurementLogTest, ARemovedWorkingFolderFailsAndIsReportedOncePerLoggingRun) {
    const QString gone = Path("gone");
    ASSERT_TRUE(QDir().mkdir(gone));
    // The current folder is removed while still current, so creating a file in it fails.
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));

    EXPECT_THROW(Frame(true), core::FileError);
    // No file exists, so nothing waits for a rename, and the next frame tries to start again.
    EXPECT_TRUE(log.LogFinalized());
    EXPECT_EQ(log.LogFrameCount(), 1);
    // ClaimFailureReport returns true once per logging run. A repeated failure within the run
    // returns false, and a cleared frame begins a new run.
    EXPECT_TRUE(log.ClaimFailureReport());
    clock.AdvanceSeconds(1);
    EXPECT_THROW(Frame(true), core::FileError);
    EXPECT_FALSE(log.ClaimFailureReport());
    // No log file was created at the filesystem root either.
    EXPECT_TRUE(QDir(QStringLiteral("/")).entryList({QStringLiteral("2016-10-01 {*")}).isEmpty());

    // Clearing the box ends the run quietly; the next run reports its first failure again.
    Frame(false);
    EXPECT_THROW(Frame(true), core::FileError);
    EXPECT_TRUE(log.ClaimFailureReport());
    // Back to the fixture's folder, since the current folder no longer exists.
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
}

TEST_F(MeasurementLogTest, AFileThatVanishedWhileLoggingIsAnErrorNotANewFile) {
    Frame(true);
    ASSERT_TRUE(QFile::remove(Path("2016-10-01 {183005}.csv")));
    clock.SetTime(18, 31, 0);
    // Writing to a file that was deleted is an error; the log does not make a new file under the
    // old name.
    EXPECT_THROW(Frame(true), core::FileError);
    EXPECT_TRUE(FilesIn(folder.Path()).isEmpty());
    EXPECT_FALSE(log.LogFinalized());

    // Logging goes on with the next frame, in a file of its own that starts with its header.
    clock.SetTime(18, 31, 1);
    Frame(true);
    EXPECT_EQ(FilesIn(folder.Path()), QStringList{QStringLiteral("2016-10-01 {183101}.csv")});
    EXPECT_TRUE(ReadAll(Path("2016-10-01 {183101}.csv"))
                    .startsWith("Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n18:31:01;"));
}

TEST_F(MeasurementLogTest, ALostFileHasNothingToRenameWhenLoggingStops) {
    // Two passes, one stopping with FinishLog and one with a cleared frame. Each pass has its own
    // log but shares the folder, so the pass removes the file it creates.
    for (const bool atClose : {false, true}) {
        SCOPED_TRACE(atClose ? "program closed" : "box cleared");
        MeasurementLog lost(clock);
        clock.SetTime(18, 30, 5);
        lost.LogStep(frame, true, MinuteNow());
        ASSERT_TRUE(QFile::remove(Path("2016-10-01 {183005}.csv")));
        clock.SetTime(18, 31, 0);
        EXPECT_THROW(lost.LogStep(frame, true, MinuteNow()), core::FileError);

        // The loss has been reported; stopping is no second failure, and the next ticking
        // starts a fresh file in the working folder.
        clock.SetTime(18, 31, 1);
        if (atClose) {
            EXPECT_NO_THROW(lost.FinishLog());
        } else {
            EXPECT_NO_THROW(lost.LogStep(frame, false, MinuteNow()));
            EXPECT_EQ(lost.LogFrameCount(), 1);
        }
        EXPECT_TRUE(lost.LogFinalized());
        EXPECT_TRUE(FilesIn(folder.Path()).isEmpty());
        if (!atClose) {
            clock.SetTime(18, 31, 2);
            lost.LogStep(frame, true, MinuteNow());
            EXPECT_EQ(FilesIn(folder.Path()),
                      QStringList{QStringLiteral("2016-10-01 {183102}.csv")});
            ASSERT_TRUE(QFile::remove(Path("2016-10-01 {183102}.csv")));
        }
    }
}

TEST_F(MeasurementLogTest, AFolderRemovedOrReplacedByAFileWhileLoggingIsAnError) {
    for (const bool replacedByFile : {false, true}) {
        SCOPED_TRACE(replacedByFile ? "replaced by a file" : "removed");
        MeasurementLog sublog(clock);
        clock.SetTime(18, 30, 5);
        const QString sub = Path("sub");
        ASSERT_TRUE(QDir().mkdir(sub));
        ASSERT_TRUE(QDir::setCurrent(sub));
        sublog.LogStep(frame, true, MinuteNow());
        ASSERT_TRUE(QDir(sub).removeRecursively());
        if (replacedByFile) {
            QFile blocker(sub);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        clock.SetTime(18, 31, 0);
        // Both the row and FinishLog throw FileError while the folder is gone or blocked by a
        // file, and the log stays unfinalized. Nothing else appears in the parent folder apart
        // from the blocking file.
        EXPECT_THROW(sublog.LogStep(frame, true, MinuteNow()), core::FileError);
        EXPECT_THROW(sublog.FinishLog(), core::FileError);
        EXPECT_FALSE(sublog.LogFinalized());
        ASSERT_TRUE(QDir::setCurrent(folder.Path()));
        EXPECT_EQ(FilesIn(folder.Path()),
                  replacedByFile ? QStringList{QStringLiteral("sub")} : QStringList{});
        // Removes the blocking file so the next pass can create the folder again.
        QFile::remove(sub);
    }
}

using test::FileSizeLimit;

TEST_F(MeasurementLogTest, ARowThatCannotBeWrittenWholeLeavesNoBrokenLine) {
    Frame(true);
    const QString path = Path("2016-10-01 {183005}.csv");
    const QByteArray before = ReadAll(path);
    clock.SetTime(18, 31, 0);
    {
        // The scoped limit allows only ten more bytes, fewer than the 39-byte row, so the write
        // fails. The file must be left exactly as it was, without a partial line.
        const FileSizeLimit limit(static_cast<rlim_t>(before.size() + 10));
        EXPECT_THROW(Frame(true), core::FileError);
    }
    EXPECT_EQ(ReadAll(path), before);
    // The next minute's row follows the last whole line.
    clock.SetTime(18, 32, 0);
    Frame(true);
    // The failed minute is not written again; the next row starts right after the last whole line.
    EXPECT_EQ(ReadAll(path), before + "18:32;7,05;6,90;7,10;25,3;4;20;on;off\r\n");
}

TEST_F(MeasurementLogTest, AFileThatCannotTakeItsHeaderIsNotKept) {
    {
        // Twenty bytes cannot hold the header, so the file is not kept and the run counts as not
        // started. The next frame's file is then named for 18:30:06.
        const FileSizeLimit limit(20);
        EXPECT_THROW(Frame(true), core::FileError);
    }
    EXPECT_TRUE(FilesIn(folder.Path()).isEmpty());
    EXPECT_TRUE(log.LogFinalized());
    EXPECT_EQ(log.LogFrameCount(), 1);
    clock.AdvanceSeconds(1);
    Frame(true);
    EXPECT_EQ(FilesIn(folder.Path()), QStringList{QStringLiteral("2016-10-01 {183006}.csv")});
}

TEST_F(MeasurementLogTest, TheWorkingFolderIsReadWhenAFileStarts) {
    const QString first = Path("first");
    const QString second = Path("second");
    ASSERT_TRUE(QDir().mkdir(first));
    ASSERT_TRUE(QDir().mkdir(second));
    ASSERT_TRUE(QDir::setCurrent(first));
    // The working folder is read only when a file starts. Later changes of the current folder move
    // neither the rows nor the rename, but the next file starts in the new folder.
    Frame(true);
    // Moving to another folder while logging keeps the file where it is, also for the rename.
    ASSERT_TRUE(QDir::setCurrent(second));
    clock.SetTime(18, 31, 0);
    Frame(true);
    Frame(false);
    EXPECT_EQ(FilesIn(first),
              QStringList{QStringLiteral("2016-10-01 {183005}    2016-10-01 {183100}.csv")});
    clock.SetTime(18, 32, 0);
    Frame(true);
    EXPECT_EQ(FilesIn(second), QStringList{QStringLiteral("2016-10-01 {183200}.csv")});
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
}

// --- The sync to the disk ---------------------------------------------------------------------

// The name the file behind `fd` has now.
QString NameOf(int fd) {
    // Reads the /proc/self/fd link of the descriptor, so a rename made after the open shows in the
    // result.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd))).fileName();
}

int ThreadsOfThisProcess() {
    // Each entry under /proc/self/task is one thread of this process.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

TEST_F(MeasurementLogTest, ASlowSyncHoldsUpNeitherTheRowsNorTheEndOfTheProgram) {
    // A disk that takes half a second to sync. Three rows are written one after the other, so
    // their syncs queue up; the writing calls return at once all the same.
    constexpr auto kSyncTime = std::chrono::milliseconds(500);
    constexpr int kRows = 3;
    // The stall meter's thread that watches for pauses of the machine lives as long as the
    // process: it is there before the count, so the count is the log's alone.
    test::MachinePauses::Instance();
    const int threadsBefore = ThreadsOfThisProcess();
    // Two passes: one stops with FinishLog, the other only destroys the log. Each uses its own
    // start hour so that its file has a name of its own.
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "logging stopped" : "the log destroyed without stopping");
        const QString running = finished ? QStringLiteral("2016-10-01 {183005}.csv")
                                         : QStringLiteral("2016-10-01 {203005}.csv");
        struct Sync {
            QString name;  // of the file when its sync ended
            qint64 bytes;  // the file held
        };
        std::vector<Sync> syncs;
        std::mutex syncsMutex;
        std::atomic<int> syncing = 0;
        const auto syncedBytes = [&] {
            std::lock_guard lock(syncsMutex);
            return syncs.empty() ? qint64{0} : syncs.back().bytes;
        };
        {
            MeasurementLog slow(clock);
            // The injected sync sleeps 500 ms and then runs a real fsync, recording the file's
            // current name and size. It returns 0 or errno, and `syncing` counts the syncs still
            // running.
            slow.SetSync([&](int fd) {
                ++syncing;
                std::this_thread::sleep_for(kSyncTime);
                const int result = ::fsync(fd) == 0 ? 0 : errno;
                struct stat file {};
                ::fstat(fd, &file);
                std::lock_guard lock(syncsMutex);
                syncs.push_back({NameOf(fd), static_cast<qint64>(file.st_size)});
                --syncing;
                return result;
            });
            clock.SetTime(finished ? 18 : 20, 30, 5);
            for (int row = 0; row < kRows; ++row) {
                QElapsedTimer writing;
                writing.start();
                // StallMeter times the LogStep call, which must return well before the 500 ms sync
                // ends, so the syncs run off the calling thread.
                const test::StallMeter::Gap step = test::StallMeter::Measure(
                    [&] { EXPECT_TRUE(slow.LogStep(frame, true, MinuteNow())); });
                std::cout << "[ figures  ] row " << row + 1 << " written in "
                          << writing.nsecsElapsed() / 1000 << " us (" << step.Parts() << ")\n";
                EXPECT_LT(step.CountedMs(), test::kMaxStallMs) << step.Parts();
                clock.AdvanceSeconds(60);
            }
            // Every row is in the file for a reader at once, whole.
            const QByteArray written = ReadAll(folder.FilePath(running));
            // The header and the three rows, each ending in CR LF, can already be read before any
            // sync has finished.
            EXPECT_EQ(written.count("\r\n"), kRows + 1);
            if (finished) {
                QElapsedTimer finishing;
                finishing.start();
                slow.FinishLog();
                std::cout << "[ figures  ] stopping waited " << finishing.elapsed()
                          << " ms for the syncs still queued\n";
                // Renamed only once a sync has pushed the last row.
                EXPECT_EQ(syncing, 0);
                // FinishLog waits for the queued syncs: none is still running, the last one saw
                // the whole file, and only after that is the file renamed.
                EXPECT_EQ(syncedBytes(), written.size());
                EXPECT_TRUE(slow.LogPath().endsWith(QStringLiteral("{183305}.csv")));
                EXPECT_TRUE(QFile::exists(slow.LogPath()));
            }
        }
        // Nothing given to the syncer is dropped, and its thread is gone with the log.
        EXPECT_EQ(syncing, 0);
        // In both passes, once the log is gone, the last sync saw every byte and the thread count
        // is back to its earlier figure. Destroying the log drains the queue and ends the syncer
        // thread.
        EXPECT_EQ(syncedBytes(),
                  ReadAll(folder.FilePath(finished ? QStringLiteral("2016-10-01 {183005}    "
                                                                    "2016-10-01 {183305}.csv")
                                                   : running))
                      .size());
        EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
        ASSERT_FALSE(syncs.empty());
        for (const Sync& sync : syncs) {
            // Every sync saw the name from before the rename, so no sync ran after it.
            EXPECT_EQ(sync.name, running);
        }
    }
}

TEST_F(MeasurementLogTest, AFailedSyncKeepsItsWholeRowAndIsSaidOnce) {
    // Every sync fails with EIO.
    log.SetSync([](int) { return EIO; });
    // The session takes the failures as they come; the last one, at the end of logging, comes
    // with the rename, which still happens: the rows are whole.
    std::vector<std::string> failures;
    // Polls TakeSyncFailures until exactly `count` failures have been collected across calls, with
    // each call handing over only failures not taken before.
    const auto failuresTaken = [&](std::size_t count) {
        return test::WaitUntil([&] {
            for (std::string& failure : log.TakeSyncFailures()) {
                failures.push_back(std::move(failure));
            }
            return failures.size() == count;
        });
    };
    Frame(true);  // does not throw: the row is in the file, its sync comes later
    ASSERT_TRUE(failuresTaken(1));
    clock.SetTime(18, 31, 0);
    Frame(true);
    ASSERT_TRUE(failuresTaken(2));
    EXPECT_NE(failures[0].find("2016-10-01 {183005}.csv"), std::string::npos) << failures[0];
    const QByteArray rows = ReadAll(Path("2016-10-01 {183005}.csv"));
    EXPECT_EQ(rows,
              "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
              "18:30:05;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
              "18:31;7,05;6,90;7,10;25,3;4;20;on;off\r\n");
    clock.SetTime(18, 32, 0);
    Frame(true);
    clock.SetTime(18, 32, 30);
    try {
        // The third row's failed sync is reported by FinishLog itself, as a FileError carrying the
        // system's EIO text, and the rename happens all the same.
        log.FinishLog();
        ADD_FAILURE() << "the last row's failed sync was not said";
    } catch (const core::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("Unable to write the log file"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find(std::strerror(EIO)), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(log.LogFinalized());
    EXPECT_EQ(ReadAll(Path("2016-10-01 {183005}    2016-10-01 {183230}.csv")),
              rows + "18:32;7,05;6,90;7,10;25,3;4;20;on;off\r\n");
    EXPECT_TRUE(log.TakeSyncFailures().empty()) << "said twice";
}

// The writer is a separate program so that SIGKILL hits a process in the middle of logging.
TEST(MeasurementLogCrashTest, RowsWrittenBeforeSigkillSurvive) {
    test::TempWorkingFolder folder;
    QProcess writer;
    // QEB_LOG_CRASH_WRITER is the writer program's path, a macro defined for the build. The
    // temporary folder is passed as its working folder.
    writer.start(QStringLiteral(QEB_LOG_CRASH_WRITER), {folder.Path()});
    ASSERT_TRUE(writer.waitForStarted(5000));

    constexpr int kRowsBeforeKill = 200;
    QByteArray output;
    // The last row number the writer had finished when it printed.
    const auto lastReported = [&output] {
        // Parses the last complete line of output: "199\n200\n" gives 200, while output with no
        // newline, or only a leading one, gives 0.
        const int end = output.lastIndexOf('\n');
        if (end <= 0) {
            return 0;
        }
        const int start = output.lastIndexOf('\n', end - 1) + 1;
        return output.mid(start, end - start).toInt();
    };
    // Reads until at least 200 rows have been reported, or until ten seconds pass without output.
    while (lastReported() < kRowsBeforeKill && writer.waitForReadyRead(10000)) {
        output += writer.readAllStandardOutput();
    }
    writer.kill();  // SIGKILL on Unix
    ASSERT_TRUE(writer.waitForFinished(5000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    output += writer.readAllStandardOutput();  // what it printed before the signal landed
    const int reported = lastReported();
    ASSERT_GE(reported, kRowsBeforeKill);

    const QStringList files = FilesIn(folder.Path());
    ASSERT_EQ(files.size(), 1);
    const QByteArray text = ReadAll(folder.FilePath(files.front()));
    // Only whole rows: every line ends with CR LF.
    ASSERT_TRUE(text.endsWith("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.front(), "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r");
    std::cout << "[ figures  ] rows reported before SIGKILL " << reported << ", rows in the file "
              << lines.size() - 1 << "\n";
    // Every reported row must be in the file. At most one more may be there, written before its
    // number was printed.
    ASSERT_GE(lines.size() - 1, reported);
    ASSERT_LE(lines.size() - 1, reported + 1);  // one more may have been written, not reported
    for (int row = 1; row < lines.size(); ++row) {
        const QList<QByteArray> fields = lines[row].split(';');
        ASSERT_EQ(fields.size(), 9) << row;
        // The writer stores the row number in PPM, the fifth column, so line n must hold n: no row
        // lost or out of order.
        EXPECT_EQ(fields[4].toInt(), row) << "row " << row << " lost or out of order";
        EXPECT_TRUE(lines[row].endsWith("on;off\r")) << row;
    }
}

}  // namespace
}  // namespace qeb::monitor
