/*
 * Keeps the chosen link type, 0 or 1, and shows one of two buttons at a shared place to stand for
 * it. A click on the cable button selects 1, which shows the wireless button, and the reverse.
 * While connected both are hidden; afterwards the stored type picks the button again.
 */
#include "ui/link_type_buttons.h"

#include <QToolButton>

#include "ui/glyph_button.h"
#include "ui/language_texts.h"

namespace qeb::ui {

LinkTypeButtons::LinkTypeButtons(const InterfaceLanguage& language, QWidget* window)
    : QObject(window), m_language(language) {
    const QRect place(3, 82, 17, 21);
    m_speedButton8 = MakeGlyphButton(QStringLiteral("SpeedButton8"),
                                     QStringLiteral(":/glyph_cable.svg"), QString(), place, window);
    m_speedButton9 =
        MakeGlyphButton(QStringLiteral("SpeedButton9"), QStringLiteral(":/glyph_wireless.svg"),
                        QString(), place, window);
    // Neither button shows until SetWirelessLink or ShowConnected(false) runs, even though the
    // type starts at 0.
    m_speedButton8->hide();
    m_speedButton9->hide();
    connect(m_speedButton8, &QToolButton::clicked, this, [this] { SetWirelessLink(1); });
    connect(m_speedButton9, &QToolButton::clicked, this, [this] { SetWirelessLink(0); });
    connect(&m_language, &InterfaceLanguage::Changed, this, &LinkTypeButtons::ShowTexts);
    ShowTexts();
}

void LinkTypeButtons::ShowTexts() {
    m_speedButton8->setToolTip(m_language.Text(texts::kCableHint));
    m_speedButton9->setToolTip(m_language.Text(texts::kWirelessHint));
}

void LinkTypeButtons::SetWirelessLink(int wirelessLink) {
    // Any value other than 1 counts as 0; for example 2 selects the cable.
    m_wirelessLink = wirelessLink == 1 ? 1 : 0;
    m_speedButton8->setVisible(m_wirelessLink == 0);
    m_speedButton9->setVisible(m_wirelessLink == 1);
}

void LinkTypeButtons::ShowConnected(bool connected) {
    // Disconnected with type 1, only SpeedButton9 shows; connected, neither does.
    m_speedButton8->setVisible(!connected && m_wirelessLink == 0);
    m_speedButton9->setVisible(!connected && m_wirelessLink == 1);
}

}  // namespace qeb::ui
