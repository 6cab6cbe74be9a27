#pragma once

#include <QObject>

class QToolButton;
class QWidget;

namespace qeb::ui {

class InterfaceLanguage;

// The link type at the left edge: the cable button (SpeedButton8) stands for the USB cable, the
// wireless button (SpeedButton9) for the wireless transmitter, one of them shown at a time. A
// click on the one shown selects the other type. While connected the readout's icon shows the
// type instead.
class LinkTypeButtons : public QObject {
    Q_OBJECT
public:
    LinkTypeButtons(const InterfaceLanguage& language, QWidget* window);

    // 0 for the USB cable, 1 for the wireless transmitter.
    int WirelessLink() const { return m_wirelessLink; }
    // Selects the link type and shows the one button that stands for it.
    void SetWirelessLink(int wirelessLink);
    void ShowConnected(bool connected);

private:
    void ShowTexts();

    const InterfaceLanguage& m_language;
    QToolButton* m_speedButton8;
    QToolButton* m_speedButton9;
    int m_wirelessLink = 0;
};

}  // namespace qeb::ui
