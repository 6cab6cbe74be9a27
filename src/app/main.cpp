#include <QApplication>
#include <QFont>

#include "alerts/desktop_notifier.h"
#include "core/clock.h"
#include "core/sleeper.h"
#include "core/stop_signals.h"
#include "ui/alarm_sound.h"
#include "ui/message_box_prompts.h"
#include "ui/qeb_main_form.h"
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
    qeb::ui::AlarmSound sound(window.Alarms().Engine());
    window.Alarms().UseNotifier(notifier);
    window.Alarms().UseSound(sound);
    window.FormCreate();
    window.show();
    return QApplication::exec();
}
