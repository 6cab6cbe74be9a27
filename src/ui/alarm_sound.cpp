/*
 * Plays the alert sound while sound is enabled and the engine reports an unacknowledged critical
 * alarm, repeating every kRepeatSeconds by the monotonic clock. Engine events, ticks and
 * SetEnabled all lead into Update, which plays, waits or silences. m_lastPlayedMs both times the
 * repeat and marks that a sound was started, so Silence stops the effect only then.
 */
#include "ui/alarm_sound.h"

#include <QSoundEffect>
#include <QUrl>

#include "alerts/alarm_engine.h"

namespace qeb::ui {

AlarmSound::AlarmSound(const alerts::AlarmEngine& engine, const core::Clock& clock, QObject* parent)
    : QObject(parent), m_engine(engine), m_clock(clock), m_effect(new QSoundEffect(this)) {
    m_effect->setSource(QUrl(QString::fromLatin1(kSoundUrl)));
    // Raised, acknowledged or cleared between two ticks: start or stop without waiting for one.
    connect(&engine, &alerts::AlarmEngine::EventOccurred, this, &AlarmSound::Update);
}

void AlarmSound::SetEnabled(bool enabled) {
    m_enabled = enabled;
    Update();
}

void AlarmSound::OnTick() {
    Update();
}

void AlarmSound::Update() {
    if (!m_enabled || !m_engine.HasUnacknowledgedCritical()) {
        Silence();
        return;
    }
    constexpr qint64 kMsPerSecond = 1000;
    const qint64 nowMs = m_clock.MonotonicMs();
    // Example: played at 1000 ms, a tick at 25000 gives 24000 < 30000 and nothing happens; at
    // 31000 it plays again. With no earlier play it starts at once.
    if (m_lastPlayedMs && nowMs - *m_lastPlayedMs < kRepeatSeconds * kMsPerSecond) {
        return;
    }
    m_lastPlayedMs = nowMs;
    m_effect->play();
    emit Played();
}

void AlarmSound::Silence() {
    if (m_lastPlayedMs) {
        m_effect->stop();
        // Resetting makes the next raised alarm play at once instead of waiting out the repeat.
        m_lastPlayedMs.reset();
    }
}

}  // namespace qeb::ui
