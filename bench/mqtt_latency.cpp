// How long a frame takes from its last byte on the serial line to its state message at a
// subscriber on the same machine, through the real headless monitor and a real mosquitto broker
// on a loopback port.
//
// Starts qeb01-monitor on the tty side of a pseudo-terminal with MQTT on (publish_interval_s=0,
// so every accepted frame is published) and plays the controller on the other side, as
// bench/latency_probe.cpp does for the window: for each sample a line of noise empties the
// receive buffer, a frame follows, then the frame to be timed, and CLOCK_MONOTONIC is stamped as
// soon as the write of its last byte has returned. The subscriber stamps the state message that
// carries that frame's pH.
//
//   qeb_mqtt_latency MONITOR [--samples N]
//
// Prints "mqtt_latency_ms median=<ms> p90=<ms> max=<ms> samples=<n> lost=<n>" and exits non-zero
// when the median misses 5 ms.

#include <mosquitto.h>
#include <pty.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe_device.h"
#include "publish/mosquitto_broker.h"

namespace {

using qeb::bench::Frame;
using qeb::bench::MonotonicNs;
using qeb::bench::WriteAll;

// What the subscriber's thread hands the device's thread.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable changed;
    bool subscribed = false;
    double lastPh = std::nan("");
    std::int64_t lastNs = 0;
};

bool WaitFor(Arrivals& arrivals, double ph, int timeoutMs, std::int64_t& arrivedNs) {
    std::unique_lock lock(arrivals.mutex);
    const bool arrived = arrivals.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::abs(arrivals.lastPh - ph) < 1e-9;
    });
    arrivedNs = arrivals.lastNs;
    return arrived;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qeb_mqtt_latency MONITOR [--samples N]\n");
        return 2;
    }
    const QString monitorPath = QString::fromLocal8Bit(argv[1]);
    int samples = 200;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0) {
            samples = std::max(1, std::atoi(argv[i + 1]));
        }
    }

    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    qeb::test::MosquittoBroker broker(folder.path());
    if (!broker.Start()) {
        std::fprintf(stderr, "qeb_mqtt_latency: the broker did not start\n");
        return 1;
    }

    int controller = -1;
    int tty = -1;
    char ttyName[256] = {};
    if (::openpty(&controller, &tty, ttyName, nullptr, nullptr) != 0) {
        std::perror("qeb_mqtt_latency: openpty");
        return 1;
    }

    // The monitor as a user configures it for Home Assistant, every frame published.
    QFile options(folder.filePath(QStringLiteral("qeb01-options.ini")));
    if (!options.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "qeb_mqtt_latency: cannot write the options file\n");
        return 1;
    }
    options.write(QStringLiteral("[Mqtt]\nenabled=true\nhost=127.0.0.1\nport=%1\n"
                                 "client_id=latency\npublish_interval_s=0\n")
                      .arg(broker.Port())
                      .toUtf8());
    options.close();

    Arrivals arrivals;
    mosquitto_lib_init();
    mosquitto* subscriber = mosquitto_new("latency-subscriber", true, &arrivals);
    mosquitto_int_option(subscriber, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_subscribe_callback_set(subscriber, [](mosquitto*, void* self, int, int, const int*) {
        auto* a = static_cast<Arrivals*>(self);
        std::lock_guard lock(a->mutex);
        a->subscribed = true;
        a->changed.notify_all();
    });
    mosquitto_message_callback_set(subscriber, [](mosquitto*, void* self,
                                                  const mosquitto_message* m) {
        const std::int64_t now = MonotonicNs();
        const QJsonObject state =
            QJsonDocument::fromJson(QByteArray(static_cast<const char*>(m->payload), m->payloadlen))
                .object();
        auto* a = static_cast<Arrivals*>(self);
        std::lock_guard lock(a->mutex);
        a->lastPh = state.value(QStringLiteral("ph")).toDouble(std::nan(""));
        a->lastNs = now;
        a->changed.notify_all();
    });
    if (mosquitto_connect(subscriber, "127.0.0.1", broker.Port(), 30) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "qeb_mqtt_latency: the subscriber cannot connect\n");
        return 1;
    }
    mosquitto_subscribe(subscriber, nullptr, "qeb01/+/state", 0);
    mosquitto_loop_start(subscriber);

    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(monitorPath,
                  {QStringLiteral("--port"), QString::fromLocal8Bit(ttyName),
                   QStringLiteral("--folder"), folder.path(), QStringLiteral("--no-log")});
    if (!monitor.waitForStarted(5000)) {
        std::fprintf(stderr, "qeb_mqtt_latency: %s did not start\n", argv[1]);
        return 1;
    }

    std::vector<double> ms;
    int lost = 0;
    // Frames until the first one reaches the subscriber: the monitor has opened the port, waited
    // out its connect pause and connected to the broker.
    bool ready = false;
    for (int attempt = 0; attempt < 100 && !ready; ++attempt) {
        WriteAll(controller, Frame("6,50") + Frame("6,51"));
        std::int64_t ignored = 0;
        ready = WaitFor(arrivals, 6.51, 200, ignored);
    }
    if (!ready) {
        std::fprintf(stderr, "qeb_mqtt_latency: no state reached the subscriber\n");
        monitor.kill();
        monitor.waitForFinished();
        return 1;
    }

    std::string noise;
    for (int line = 0; line < 30; ++line) {
        noise += "x\r\n";
    }
    for (int index = 1; static_cast<int>(ms.size()) < samples && lost < samples; ++index) {
        const int cents = index % 100;
        const std::string two = {static_cast<char>('0' + cents / 10),
                                 static_cast<char>('0' + cents % 10)};
        WriteAll(controller, noise);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        WriteAll(controller, Frame("6," + two));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        WriteAll(controller, Frame("7," + two));
        const std::int64_t lastByte = MonotonicNs();
        std::int64_t arrived = 0;
        if (WaitFor(arrivals, 7.0 + cents / 100.0, 1000, arrived)) {
            ms.push_back(static_cast<double>(arrived - lastByte) / 1e6);
        } else {
            ++lost;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    monitor.terminate();
    monitor.waitForFinished(5000);
    mosquitto_disconnect(subscriber);
    mosquitto_loop_stop(subscriber, true);
    mosquitto_destroy(subscriber);
    mosquitto_lib_cleanup();
    ::close(controller);
    ::close(tty);

    if (ms.empty()) {
        std::fprintf(stderr, "qeb_mqtt_latency: every sample was lost\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    const double median = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    const double p90 = ms[static_cast<std::size_t>(0.9 * static_cast<double>(n - 1))];
    std::printf("mqtt_latency_ms median=%.3f p90=%.3f max=%.3f samples=%zu lost=%d\n", median, p90,
                ms.back(), n, lost);
    return median <= 5.0 ? 0 : 1;
}
