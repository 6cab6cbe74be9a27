/*
 * Builds the port row's widgets straight onto the window at fixed places and passes their user
 * actions on as this object's own signals. Whatever sets the drop-down's text also decides whether
 * the connect switch or its placeholder is shown. A hidden label holds the selected port name, and
 * RefillList puts that name back as the text after each refill. ShowConnected locks the drop-down,
 * swaps refresh for restart and updates the switch's hint. The tooltips are set once at
 * construction and again whenever the interface language changes.
 */
#include "ui/link_controls.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "link/port_list.h"
#include "ui/glyph_button.h"
#include "ui/language_texts.h"
#include "ui/port_combo_box.h"
#include "ui/rx_switch.h"
#include "ui/svg_picture.h"

namespace qeb::ui {

// The window is the QObject parent, so this object goes away with it; m_language is only a
// reference, so the language object must outlive it.
LinkControls::LinkControls(const InterfaceLanguage& language, QWidget* window)
    : QObject(window), m_language(language) {
    // The restart button shares the refresh button's rectangle; ShowConnected shows exactly one of
    // the two.
    m_speedButton7 =
        MakeGlyphButton(QStringLiteral("SpeedButton7"), QStringLiteral(":/glyph_restart.svg"),
                        QString(), {70, 52, 21, 21}, window);
    m_speedButton7->hide();
    connect(m_speedButton7, &QToolButton::clicked, this, &LinkControls::RestartClicked);

    m_comboBox1 = new PortComboBox(QStringLiteral("ComboBox1"), window);
    m_comboBox1->setGeometry(2, 51, 66, 21);
    // Only the user's typing and choosing run the change handler; text the program sets does not.
    connect(m_comboBox1->lineEdit(), &QLineEdit::textEdited, this, &LinkControls::PortTextChanged);
    // textActivated also fires when the user picks the item that is already current.
    connect(m_comboBox1, &QComboBox::textActivated, this, &LinkControls::PortTextChanged);
    // Unlike textEdited, editTextChanged also fires for text the program sets, so the switch
    // follows RestorePortText and RefillList too; an empty text shows the placeholder instead.
    connect(m_comboBox1, &QComboBox::editTextChanged, this,
            [this](const QString& text) { ShowSwitch(!text.isEmpty()); });
    connect(m_comboBox1, &PortComboBox::Entered, this, &LinkControls::Entered);

    m_speedButton5 =
        MakeGlyphButton(QStringLiteral("SpeedButton5"), QStringLiteral(":/glyph_refresh.svg"),
                        QString(), QRect(70, 52, 21, 21), window);
    connect(m_speedButton5, &QToolButton::clicked, this, &LinkControls::RefreshClicked);

    m_rxSwitch1 = new RxSwitch(QStringLiteral("RxSwitch1"), QStringLiteral(":/switch_on.svg"),
                               QStringLiteral(":/switch_off.svg"), window);
    m_rxSwitch1->setGeometry(24, 78, 47, 29);
    m_rxSwitch1->hide();
    connect(m_rxSwitch1, &RxSwitch::Clicked, this, &LinkControls::SwitchClicked);

    m_image7 = new SvgPicture(QStringLiteral("Image7"), QStringLiteral(":/placeholder_hatched.svg"),
                              window);
    m_image7->setGeometry(20, 80, 57, 25);

    m_label29 = new QLabel(window);
    m_label29->setObjectName(QStringLiteral("Label29"));
    // Only moved and never shown, the label serves as storage for the selected port name.
    m_label29->move(8, 88);
    m_label29->hide();

    connect(&m_language, &InterfaceLanguage::Changed, this, &LinkControls::ShowTexts);
    // Called once here so the tooltips exist before the first language change.
    ShowTexts();
}

void LinkControls::ShowTexts() {
    m_speedButton7->setToolTip(m_language.Text(texts::kRestartHint));
    m_speedButton5->setToolTip(m_language.Text(texts::kRefreshHint));
    m_comboBox1->setToolTip(m_language.Text(texts::kPortHint));
    // The switch hint depends on the state, so it is read from the switch itself rather than from
    // a stored flag.
    ShowSwitchHint(m_rxSwitch1->IsOn());
}

void LinkControls::ShowSwitchHint(bool on) {
    m_rxSwitch1->setToolTip(m_language.Text(on ? texts::kDisconnectHint : texts::kConnectHint));
}

QString LinkControls::PortText() const {
    return m_comboBox1->currentText();
}

void LinkControls::SetPortText(const QString& text) {
    // setEditText does not emit textEdited, so PortTextChanged stays silent, while editTextChanged
    // still updates the switch.
    m_comboBox1->setEditText(text);
}

QString LinkControls::SelectedPort() const {
    return m_label29->text();
}

void LinkControls::SetSelectedPort(const QString& name) {
    m_label29->setText(name);
}

void LinkControls::RestorePortText(const QString& text) {
    SetPortText(text);
    SetSelectedPort(text);
}

// The text is set to the selected port before the empty check, so with no ports the text is still
// that name and the result is false.
bool LinkControls::RefillList(const QStringList& names) {
    m_comboBox1->clear();
    m_comboBox1->setEditText(SelectedPort());
    if (names.isEmpty()) {
        return false;
    }
    m_comboBox1->addItems(names);
    // After clear() the count equals names.size(), so names[i] stays in range.
    for (int i = 0; i < m_comboBox1->count(); ++i) {
        m_comboBox1->setItemData(i, link::PortToolTip(names[i]), Qt::ToolTipRole);
    }
    // Stable names are long; the open list shows them whole.
    m_comboBox1->view()->setMinimumWidth(m_comboBox1->view()->sizeHintForColumn(0) + 8);
    // The first item added to an empty list would become the text.
    m_comboBox1->setEditText(SelectedPort());
    return true;
}

// Changes only what is shown and enabled; the switch's own on/off state is left to the switch.
void LinkControls::ShowConnected(bool connected) {
    m_comboBox1->setEnabled(!connected);
    m_speedButton5->setVisible(!connected);
    m_speedButton7->setVisible(connected);
    ShowSwitchHint(connected);
}

// The switch and its placeholder are never visible together.
void LinkControls::ShowSwitch(bool visible) {
    m_rxSwitch1->setVisible(visible);
    m_image7->setVisible(!visible);
}

}  // namespace qeb::ui
