#pragma once

#include <QObject>

#include "core/sleeper.h"

class QCheckBox;
class QWidget;

namespace qeb::ui {

class InterfaceLanguage;
class SvgPicture;

// The log box (CheckBox1) and the show-folder pictures beside it: inactive (Image5) while
// disconnected, active (Image6) while connected. Children of the window at their designed places.
class LogControls : public QObject {
    Q_OBJECT
public:
    LogControls(const InterfaceLanguage& language, QWidget* window);

    QCheckBox* LogBox() const { return m_checkBox1; }
    void ShowConnected(bool connected);

    // After a click the box stays dead for a moment, so that a double click cannot start and
    // stop a log; the user-interface thread waits meanwhile.
    void HoldAfterClick(core::Sleeper& sleeper);

signals:
    void LogBoxClicked();
    void ShowFolderClicked();

private:
    void ShowTexts();

    const InterfaceLanguage& m_language;
    QCheckBox* m_checkBox1;
    SvgPicture* m_image5;
    SvgPicture* m_image6;
};

}  // namespace qeb::ui
