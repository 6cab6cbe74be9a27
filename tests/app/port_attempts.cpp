// A second program on the port: opens it again and again through the program's own link class,
// as a second monitor or window started at that moment would, and tells how the tries ended.
//
//   port_attempts PATH FROM_MS TO_MS [FROM_MS TO_MS ...]
//
// Tries without pause from FROM_MS to TO_MS after its own start, for each such span, and prints
// one line per span: "opened N busy N other N", then each other error once.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <set>
#include <string>

#include "core/errors.h"
#include "link/serial_link.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4 || arguments.size() % 2 != 0) {
        std::fputs("usage: port_attempts PATH FROM_MS TO_MS [FROM_MS TO_MS ...]\n", stderr);
        return 2;
    }
    const std::string busy = qeb::core::SerialError::OpenFailed(16).what();
    QElapsedTimer sinceStart;
    sinceStart.start();
    for (qsizetype at = 2; at + 1 < arguments.size(); at += 2) {
        const qint64 fromMs = arguments[at].toLongLong();
        const qint64 toMs = arguments[at + 1].toLongLong();
        if (const qint64 waitMs = fromMs - sinceStart.elapsed(); waitMs > 0) {
            QThread::msleep(static_cast<unsigned long>(waitMs));
        }
        int opened = 0;
        int refused = 0;
        int other = 0;
        std::set<std::string> otherErrors;
        while (sinceStart.elapsed() < toMs) {
            qeb::link::SerialLink link;
            link.SetPortName(arguments[1]);
            try {
                link.Open();
                ++opened;
            } catch (const qeb::core::SerialError& error) {
                if (error.what() == busy) {
                    ++refused;
                } else {
                    ++other;
                    otherErrors.insert(error.what());
                }
            }
        }
        std::printf("opened %d busy %d other %d\n", opened, refused, other);
        for (const std::string& error : otherErrors) {
            std::printf("  %s\n", error.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
