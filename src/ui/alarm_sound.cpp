#include "ui/alarm_sound.h"

#include <QSoundEffect>
#include <QUrl>

#include "alerts/alarm_engine.h"

namespace qeb::ui {

AlarmSound::AlarmSound(const alerts::AlarmEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_effect(new QSoundEffect(this)) {
    m_effect->setSource(QUrl(QString::fromLatin1(kSoundUrl)));
    // Raised, acknowledged or cleared between two ticks: start or stop without waiting for one.
    connect(&engine, &alerts::AlarmEngine::EventOccurred, this, &AlarmSound::OnEvent);
}

void AlarmSound::SetEnabled(bool enabled, const QDateTime& now) {
    m_enabled = enabled;
    Update(now);
}

void AlarmSound::OnTick(const QDateTime& now) {
    Update(now);
}

void AlarmSound::OnEvent(const alerts::AlarmEvent& event) {
    Update(event.time);
}

void AlarmSound::Update(const QDateTime& now) {
    if (!m_enabled || !m_engine.HasUnacknowledgedCritical()) {
        Silence();
        return;
    }
    if (m_lastPlayed) {
        const qint64 sinceSeconds = m_lastPlayed->secsTo(now);
        // A clock set back must not keep the sound away until it catches up.
        if (sinceSeconds >= 0 && sinceSeconds < kRepeatSeconds) {
            return;
        }
    }
    m_lastPlayed = now;
    m_effect->play();
    emit Played();
}

void AlarmSound::Silence() {
    if (m_lastPlayed) {
        m_effect->stop();
        m_lastPlayed.reset();
    }
}

}  // namespace qeb::ui
