// Publishes one reading to the broker on 127.0.0.1 at the given port and then runs until it is
// killed, so that a test can watch the broker send the last will.
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

#include "monitor/measurement.h"
#include "publish/mqtt_publisher.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: publisher_child <port> <client id>\n");
        return 2;
    }
    qeb::options::MqttOptions options;
    options.enabled = true;
    options.host = QStringLiteral("127.0.0.1");
    options.port = QString::fromLocal8Bit(argv[1]).toInt();
    options.clientId = QString::fromLocal8Bit(argv[2]);
    qeb::publish::MqttPublisher publisher(options);
    const qeb::link::StatusFrame frame{"7,05", "6,90", "7,10", "25,3", "4", "20",
                                       "1",    "0",    "100",  "14",   " ", "-"};
    QObject::connect(&publisher, &qeb::publish::MqttPublisher::ConnectionStateChanged,
                     [&](qeb::publish::MqttPublisher::ConnectionState state, const QString&) {
                         if (state == qeb::publish::MqttPublisher::ConnectionState::Connected) {
                             publisher.PublishReading(frame, qeb::monitor::MeasurementOf(frame),
                                                      qeb::core::SystemClock().Read());
                             std::printf("connected\n");
                             std::fflush(stdout);
                         }
                     });
    publisher.Start();
    return application.exec();
}
