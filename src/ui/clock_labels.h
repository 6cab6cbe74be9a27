#pragma once

#include <QDateTime>
#include <QObject>

class QLabel;
class QWidget;

namespace qeb::ui {

class InterfaceLanguage;

// The date (Label4), day name (Label3) and time (Label5) on the device body. A click on any of
// them asks for the system's date and time settings; they answer only while connected.
class ClockLabels : public QObject {
    Q_OBJECT
public:
    ClockLabels(const InterfaceLanguage& language, QWidget* window);

    // One moment for all three; the day name in the language of that moment.
    void ShowClock(const QDateTime& now);
    void ShowConnected(bool connected);

signals:
    void Clicked();

private:
    void ShowTexts();

    const InterfaceLanguage& m_language;
    QLabel* m_label3;
    QLabel* m_label4;
    QLabel* m_label5;
};

}  // namespace qeb::ui
