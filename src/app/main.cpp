#include <QApplication>
#include <QDir>
#include <QFont>
#include <memory>

#include "alerts/desktop_notifier.h"
#include "core/clock.h"
#include "core/sleeper.h"
#include "core/stop_signals.h"
#include "publish/session_publisher.h"
#include "ui/alarm_sound.h"
#include "ui/history_keeper.h"
#include "ui/message_box_prompts.h"
#include "ui/qeb_main_form.h"
#include "ui/trend_launcher.h"
#include "ui/window_alarms.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PH Controller Qeb-01"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));

    qeb::core::StopSignals stopSignals;
    qeb::core::SystemClock clock;
    qeb::core::ThreadSleeper sleeper;
    qeb::ui::MessageBoxPrompts prompts;
    qeb::ui::QebMainForm window({clock, sleeper, prompts});
    prompts.SetParentWindow(&window);
    window.CloseOnStopSignals(stopSignals);
    // The desktop's notification service and sound device reach the alarms here, so that the
    // window's tests run without either.
    qeb::alerts::DesktopNotifier notifier;
    qeb::ui::AlarmSound sound(window.Alarms().Engine(), clock);
    window.Alarms().UseNotifier(notifier);
    window.Alarms().UseSound(sound);
    window.FormCreate();

    // The history is the session's listener like the log: opened once the options are read,
    // and again whenever the Options dialog changes them. The trend window reads it.
    qeb::ui::HistoryKeeper history(window.Session(), window.Alarms().Engine(), prompts,
                                   *window.findChild<qeb::ui::TrendLauncher*>(),
                                   QStringLiteral("qeb01"));
    history.Apply(window.Alarms().CurrentOptions().history);
    // Home Assistant over MQTT, as the options ask; a change in the dialog takes effect at once.
    std::unique_ptr<qeb::publish::SessionPublisher> publisher;
    const auto publish = [&](const qeb::options::MqttOptions& mqtt) {
        publisher.reset();
        window.Alarms().ShowMqttState(QString());
        if (!mqtt.enabled) {
            return;
        }
        publisher = std::make_unique<qeb::publish::SessionPublisher>(
            window.Session(), window.Alarms().Engine(), mqtt);
        using State = qeb::publish::MqttPublisher::ConnectionState;
        QObject::connect(
            &publisher->Publisher(), &qeb::publish::MqttPublisher::ConnectionStateChanged, &window,
            [&window, &prompts](State state, const QString& text) {
                window.Alarms().ShowMqttState(text);
                // Said once per change, so a broker that refuses is one box.
                if (state == State::Refused || state == State::TlsFailed) {
                    prompts.ShowError(QStringLiteral("MQTT: ") + text);
                }
            },
            Qt::QueuedConnection);
    };
    publish(window.Alarms().CurrentOptions().mqtt);
    QObject::connect(&window.Alarms(), &qeb::ui::WindowAlarms::OptionsChanged, &window,
                     [&](const qeb::options::Options& options) {
                         history.Apply(options.history);
                         if (!publisher || options.mqtt != publisher->Options()) {
                             publish(options.mqtt);
                         }
                     });
    window.show();
    return QApplication::exec();
}
