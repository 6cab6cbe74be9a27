// qeb01-history-gen: a synthetic history file for trying the trend and measuring the store.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "history/history_store.h"
#include "qeb01-history-gen/synthetic_history.h"

namespace {

// Prints the usage to stderr and returns exit code 2, which main passes on for any argument it
// cannot use.
int Usage() {
    std::fprintf(stderr,
                 "usage: qeb01-history-gen [--years N | --days N] [--keep-days N] [--seed N] "
                 "FILE\n"
                 "  one reading every two seconds up to now (default one year), single readings "
                 "for the last\n  --keep-days (default 90), minute summaries for all; FILE must "
                 "not exist yet\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    qeb::historygen::SyntheticHistoryPlan plan;
    QString path;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // Takes the argument after an option as a number from 0 to limit; when none is left, value
        // becomes -1 and the check fails, so a trailing "--days" ends in Usage.
        const auto number = [&](int& value, int limit) {
            bool ok = false;
            value = arguments.isEmpty() ? -1 : arguments.takeFirst().toInt(&ok);
            return ok && value >= 0 && value <= limit;
        };
        int value = 0;
        if (argument == QStringLiteral("--years") && number(value, 100)) {
            // Years count as 365 days each, so "--years 2" gives 730 days; the limit of 100 years
            // matches the 36500 allowed for --days.
            plan.days = value * 365;
        } else if (argument == QStringLiteral("--days") && number(value, 36500)) {
            plan.days = value;
        } else if (argument == QStringLiteral("--keep-days") && number(value, 36500)) {
            plan.keepReadingsDays = value;
        } else if (argument == QStringLiteral("--seed") && number(value, 1 << 30)) {
            plan.seed = static_cast<std::uint32_t>(value);
        } else if (!argument.startsWith(QLatin1Char('-')) && path.isEmpty()) {
            path = argument;
        } else {
            return Usage();
        }
    }
    if (path.isEmpty()) {
        return Usage();
    }
    // A real history is never topped up with invented readings.
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "qeb01-history-gen: %s exists already\n", qPrintable(path));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        const std::int64_t readings =
            qeb::historygen::GenerateSyntheticHistory(path, plan, [](int done, int days) {
                if (done % 30 == 0 || done == days) {
                    std::fprintf(stderr, "\r%d of %d days", done, days);
                }
            });
        // Reports the readings made, the seconds taken and the file's size in millions of bytes.
        std::fprintf(stderr, "\n%lld readings in %.1f s, %.1f MB\n",
                     static_cast<long long>(readings), timer.elapsed() / 1000.0,
                     QFileInfo(path).size() / 1e6);
    } catch (const qeb::history::HistoryError& error) {
        std::fprintf(stderr, "qeb01-history-gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
