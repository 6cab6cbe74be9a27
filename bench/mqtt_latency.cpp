// Time from MqttPublisher::PublishReading to a subscriber on the same machine holding the
// state, through a real mosquitto broker on a loopback port: median, 90th percentile, worst.
#include <mosquitto.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "monitor/measurement.h"
#include "publish/mosquitto_broker.h"
#include "publish/mqtt_publisher.h"
#include "support/event_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReadings = 300;
constexpr int kWarmUpReadings = 20;

struct Arrivals {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    bool subscribed = false;
};

std::size_t Count(Arrivals& arrivals) {
    std::lock_guard lock(arrivals.mutex);
    return arrivals.times.size();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    qeb::test::MosquittoBroker broker(folder.path());
    if (!broker.Start()) {
        std::fprintf(stderr, "mqtt_latency: the broker did not start\n");
        return 1;
    }
    qeb::options::MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = broker.Port();
    options.clientId = QStringLiteral("latency");
    options.publishIntervalSeconds = 0;
    options.discovery = false;
    qeb::publish::MqttPublisher publisher(options);

    Arrivals arrivals;
    mosquitto_lib_init();
    mosquitto* subscriber = mosquitto_new(nullptr, true, &arrivals);
    mosquitto_int_option(subscriber, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_subscribe_callback_set(subscriber, [](mosquitto*, void* self, int, int, const int*) {
        auto* a = static_cast<Arrivals*>(self);
        std::lock_guard lock(a->mutex);
        a->subscribed = true;
    });
    mosquitto_message_callback_set(
        subscriber, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* a = static_cast<Arrivals*>(self);
            if (m->retain) {
                return;  // the state from before, not one of the timed ones
            }
            std::lock_guard lock(a->mutex);
            a->times.push_back(Clock::now());
        });
    mosquitto_connect(subscriber, "127.0.0.1", broker.Port(), 30);
    mosquitto_subscribe(subscriber, nullptr, publisher.PublishedTopics().state.toUtf8().constData(),
                        0);
    mosquitto_loop_start(subscriber);
    publisher.Start();
    const bool ready = qeb::test::WaitUntil(
        [&] {
            std::lock_guard lock(arrivals.mutex);
            return arrivals.subscribed &&
                   publisher.State() == qeb::publish::MqttPublisher::ConnectionState::Connected;
        },
        5000);
    if (!ready) {
        std::fprintf(stderr, "mqtt_latency: no connection\n");
        return 1;
    }

    qeb::link::StatusFrame frame{"7,05", "6,90", "7,10", "25,3", "4", "20",
                                 "1",    "0",    "100",  "14",   " ", "-"};
    const qeb::monitor::Measurement measurement = qeb::monitor::MeasurementOf(frame);
    const QDateTime start = QDateTime::currentDateTime();
    std::vector<double> latenciesMs;
    for (int i = 0; i < kWarmUpReadings + kReadings; ++i) {
        const std::size_t before = Count(arrivals);
        const Clock::time_point sent = Clock::now();
        publisher.PublishReading(frame, measurement, start.addSecs(i));
        if (!qeb::test::WaitUntil([&] { return Count(arrivals) > before; }, 2000)) {
            std::fprintf(stderr, "mqtt_latency: reading %d never arrived\n", i);
            return 1;
        }
        std::lock_guard lock(arrivals.mutex);
        if (i >= kWarmUpReadings) {
            latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(arrivals.times[before] - sent).count());
        }
    }
    publisher.Stop();
    mosquitto_disconnect(subscriber);
    mosquitto_loop_stop(subscriber, true);
    mosquitto_destroy(subscriber);

    std::sort(latenciesMs.begin(), latenciesMs.end());
    const auto at = [&](double share) {
        return latenciesMs[static_cast<std::size_t>(share *
                                                    static_cast<double>(latenciesMs.size() - 1))];
    };
    std::printf(
        "PublishReading to subscriber, %d readings: median %.3f ms, p90 %.3f ms, max %.3f ms "
        "(goal: median <= 5 ms)\n",
        kReadings, at(0.5), at(0.9), latenciesMs.back());
    return at(0.5) <= 5.0 ? 0 : 1;
}
