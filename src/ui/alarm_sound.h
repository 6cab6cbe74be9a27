#pragma once

#include <QDateTime>
#include <QObject>
#include <optional>

#include "alerts/alarm.h"
#include "core/clock.h"

class QSoundEffect;

namespace qeb::alerts {
class AlarmEngine;
}

namespace qeb::ui {

// The alert sound for a critical alarm nobody has acknowledged yet: at once when it is raised,
// then again every 30 s of the monotonic clock, until it is acknowledged or gone; a step of the
// wall clock neither repeats it early nor holds it back. A test clock plays an hour without
// waiting. Without a sound device it stays silent and changes nothing else.
class AlarmSound : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRepeatSeconds = 30;
    static constexpr const char* kSoundUrl = "qrc:/alert.wav";

    AlarmSound(const alerts::AlarmEngine& engine, const core::Clock& clock,
               QObject* parent = nullptr);

    // options.sound
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    void OnTick();

signals:
    // Each time the sound is started, whether or not a device plays it.
    void Played();

private:
    void Update();
    void Silence();

    const alerts::AlarmEngine& m_engine;
    const core::Clock& m_clock;
    QSoundEffect* m_effect = nullptr;
    bool m_enabled = true;
    std::optional<qint64> m_lastPlayedMs;  // monotonic
};

}  // namespace qeb::ui
