#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QToolButton;
class QWidget;

namespace qeb::ui {

class InterfaceLanguage;
class PortComboBox;
class RxSwitch;
class SvgPicture;

// The port row of the window: the port drop-down (ComboBox1), its refresh button (SpeedButton5)
// and in its place while connected the restart button (SpeedButton7), the connect switch
// (RxSwitch1) with the grey placeholder (Image7) that stands in for it while there is no port
// name, and the hidden label (Label29) that keeps the selected port name. They have no frame of
// their own, so they stay children of the window at their designed places.
class LinkControls : public QObject {
    Q_OBJECT
public:
    LinkControls(const InterfaceLanguage& language, QWidget* window);

    RxSwitch* Switch() const { return m_rxSwitch1; }

    QString PortText() const;
    // Text set by the program: no change handler runs.
    void SetPortText(const QString& text);
    QString SelectedPort() const;
    void SetSelectedPort(const QString& name);

    // The text saved in the preferences, set as the program's text, not typed: no change
    // handler runs, and the selected port keeps the text, so that refilling the list on the
    // first focus brings it back (an empty text too: the default port name must not appear as
    // if the user had chosen it).
    void RestorePortText(const QString& text);
    // The list becomes the system's ports with their descriptions, the text stays the selected
    // port name; false when there are none.
    bool RefillList(const QStringList& names);

    void ShowSwitch(bool visible);
    // The port cannot be changed while connected; the restart replaces the refresh.
    void ShowConnected(bool connected);

signals:
    // The user typed or chose a text.
    void PortTextChanged();
    // The drop-down became the control the user works in.
    void Entered();
    void RefreshClicked();
    void SwitchClicked();
    void RestartClicked();

private:
    void ShowTexts();
    void ShowSwitchHint(bool on);

    const InterfaceLanguage& m_language;
    QToolButton* m_speedButton7;
    PortComboBox* m_comboBox1;
    QToolButton* m_speedButton5;
    RxSwitch* m_rxSwitch1;
    SvgPicture* m_image7;
    QLabel* m_label29;
};

}  // namespace qeb::ui
