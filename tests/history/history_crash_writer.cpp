// Adds readings one second apart from a given moment and flushes them in batches of a few,
// printing the moment of the last committed reading after each Flush, until it is killed. The
// crash test kills it at random and looks for every reading it printed.
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "history/history_store.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: history_crash_writer <file> <first epoch second>\n");
        return 2;
    }
    try {
        auto store = qeb::history::HistoryStore::Open(QString::fromLocal8Bit(argv[1]),
                                                      QStringLiteral("crash-writer"));
        store->SetKeepReadingsDays(0);
        qeb::link::StatusFrame frame{"7,05", "6,90", "7,10", "25,3", "4", "20",
                                     "1",    "0",    "100",  "14",   " ", "-"};
        const qint64 first = QByteArray(argv[2]).toLongLong();
        constexpr int kReadingLimit = 10000000;  // ends on its own if nobody kills it
        for (int i = 0; i < kReadingLimit; ++i) {
            frame.PPM = std::to_string(i);
            store->AddReading(frame, QDateTime::fromSecsSinceEpoch(first + i),
                              QStringLiteral("/dev/ttyCRASH"));
            // Batches of 1 to 7 readings: the kill lands in commits of every size.
            if (i % 7 == (i / 7) % 7) {
                const auto result = store->Flush();
                if (result.failureToReport) {
                    std::fprintf(stderr, "%s\n", result.failureToReport->c_str());
                    return 1;
                }
                std::printf("%lld\n", static_cast<long long>(first + i));
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
