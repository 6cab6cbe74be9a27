#pragma once

#include <QDateTime>
#include <QObject>
#include <optional>

#include "alerts/alarm.h"

class QSoundEffect;

namespace qeb::alerts {
class AlarmEngine;
}

namespace qeb::ui {

// The alert sound for a critical alarm nobody has acknowledged yet: at once when it is raised,
// then again every 30 s, until it is acknowledged or gone. Time comes in with the ticks, so a
// test plays an hour without waiting. Without a sound device it stays silent and changes nothing
// else.
class AlarmSound : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRepeatSeconds = 30;
    static constexpr const char* kSoundUrl = "qrc:/alert.wav";

    explicit AlarmSound(const alerts::AlarmEngine& engine, QObject* parent = nullptr);

    // options.sound
    void SetEnabled(bool enabled, const QDateTime& now);
    bool IsEnabled() const { return m_enabled; }

    void OnTick(const QDateTime& now);

signals:
    // Each time the sound is started, whether or not a device plays it.
    void Played();

private:
    void OnEvent(const alerts::AlarmEvent& event);
    void Update(const QDateTime& now);
    void Silence();

    const alerts::AlarmEngine& m_engine;
    QSoundEffect* m_effect = nullptr;
    bool m_enabled = true;
    std::optional<QDateTime> m_lastPlayed;
};

}  // namespace qeb::ui
