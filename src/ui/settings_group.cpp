/*
 * Builds the settings group box: five live glyph buttons, a disabled grey twin laid exactly over
 * each, a sunken bevel with a caption, and the clickable file-name label. The group starts
 * disabled. ShowConnected enables it and hides all twins, while ShowSendAndFetch and ShowSendBusy
 * swap single live buttons with their twins by visibility only. The hints and the caption are read
 * again whenever the language signals a change. The file-name label's tooltip holds the folder of
 * the last file dialog: PrepareFileDialog refreshes it and FolderHint reads it back.
 */
#include "ui/settings_group.h"

#include <QDir>

#include "ui/clickable_label.h"
#include "ui/fonts.h"
#include "ui/glyph_button.h"
#include "ui/language_texts.h"

namespace qeb::ui {
namespace {

const QString kLoadGlyph = QStringLiteral(":/glyph_load.svg");
const QString kSaveGlyph = QStringLiteral(":/glyph_save.svg");
const QString kFetchGlyph = QStringLiteral(":/glyph_fetch.svg");
const QString kFactoryGlyph = QStringLiteral(":/glyph_factory.svg");
const QString kSendGlyph = QStringLiteral(":/glyph_send.svg");

const QString kSettingsFileFilter = QStringLiteral("Pliki ustawień Qeb-01 (*.qeb)");
const QString kSettingsFileProposedName = QStringLiteral("ustawienia");
const QString kSettingsFileSuffix = QStringLiteral("qeb");

// The same glyph disabled, which greys it; a twin has no action and no hint.
QToolButton* GreyTwin(const QString& objectName, const QString& glyph, const QToolButton* live) {
    // The twin takes the live button's geometry and parent, so it occupies exactly the same
    // rectangle, and its empty hint means hovering it shows nothing.
    QToolButton* twin =
        MakeGlyphButton(objectName, glyph, QString(), live->geometry(), live->parentWidget());
    twin->setEnabled(false);
    // Raising puts the twin above every earlier sibling, the live button included, so while
    // visible it hides that button.
    twin->raise();
    return twin;
}

}  // namespace

SettingsGroup::SettingsGroup(const InterfaceLanguage& language, QWidget* window)
    : QGroupBox(window), m_language(language) {
    setObjectName(QStringLiteral("GroupBox14"));
    setGeometry(93, 0, 249, 108);
    // Disabled until ShowConnected(true); a disabled group box also disables every child widget.
    setEnabled(false);

    m_speedButton1 = MakeGlyphButton(QStringLiteral("SpeedButton1"), kLoadGlyph, QString(),
                                     {8, 12, 41, 41}, this);
    m_speedButton2 = MakeGlyphButton(QStringLiteral("SpeedButton2"), kSaveGlyph, QString(),
                                     {200, 12, 41, 41}, this);
    m_speedButton4 = MakeGlyphButton(QStringLiteral("SpeedButton4"), kFetchGlyph, QString(),
                                     {8, 60, 89, 41}, this);
    m_speedButton6 = MakeGlyphButton(QStringLiteral("SpeedButton6"), kFactoryGlyph, QString(),
                                     {104, 60, 41, 41}, this);
    m_speedButton3 = MakeGlyphButton(QStringLiteral("SpeedButton3"), kSendGlyph, QString(),
                                     {152, 60, 89, 41}, this);

    // Created after the live buttons, so that they lie on top.
    m_speedButton10 = GreyTwin(QStringLiteral("SpeedButton10"), kLoadGlyph, m_speedButton1);
    m_speedButton11 = GreyTwin(QStringLiteral("SpeedButton11"), kSaveGlyph, m_speedButton2);
    m_speedButton13 = GreyTwin(QStringLiteral("SpeedButton13"), kFetchGlyph, m_speedButton4);
    m_speedButton14 = GreyTwin(QStringLiteral("SpeedButton14"), kSendGlyph, m_speedButton3);
    // Only twins 13 and 14 are later toggled on their own; the other three follow ShowConnected
    // alone.
    m_speedButton12 = GreyTwin(QStringLiteral("SpeedButton12"), kFactoryGlyph, m_speedButton6);
    // The bevel lies between the top two buttons (x 56 to 193) and overlaps none of them.
    m_bevel2 = new QFrame(this);
    m_bevel2->setObjectName(QStringLiteral("Bevel2"));
    m_bevel2->setFrameShape(QFrame::Box);
    m_bevel2->setFrameShadow(QFrame::Sunken);
    m_bevel2->setGeometry(56, 18, 137, 36);

    m_label327 = MakeLabel(QStringLiteral("Label327"), QString(), this, 62, 11, PixelFont(11, true),
                           Qt::white);
    // The caption starts at y 11, over the bevel's top edge at y 18, and its filled background
    // covers the frame line behind the text.
    m_label327->setAutoFillBackground(true);

    m_rxLabel1 = new ClickableLabel(this);
    m_rxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    // A file name is shown as it is, whatever characters it holds.
    m_rxLabel1->setTextFormat(Qt::PlainText);
    // Shows the placeholder until SetFileName names a file.
    m_rxLabel1->setText(QString::fromLatin1(kNoFileCaption));
    m_rxLabel1->setWordWrap(true);
    m_rxLabel1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_rxLabel1->setGeometry(64, 32, 121, 13);
    // The tooltip doubles as storage for the folder that FolderHint returns; until the first
    // dialog it is the working folder at construction.
    m_rxLabel1->setToolTip(QDir::currentPath());

    connect(&m_language, &InterfaceLanguage::Changed, this, &SettingsGroup::ShowTexts);
    // Called once here so the first language is shown before any change signal arrives.
    ShowTexts();
}

void SettingsGroup::ShowTexts() {
    m_speedButton1->setToolTip(m_language.Text(texts::kLoadHint));
    m_speedButton2->setToolTip(m_language.Text(texts::kSaveHint));
    m_speedButton3->setToolTip(m_language.Text(texts::kSendHint));
    m_speedButton4->setToolTip(m_language.Text(texts::kFetchHint));
    m_speedButton6->setToolTip(m_language.Text(texts::kFactoryHint));
    SetLabelText(m_label327, m_language.Text(texts::kSettingsFileCaption));
}

void SettingsGroup::ShowConnected(bool connected) {
    setEnabled(connected);
    for (QToolButton* twin :
         {m_speedButton10, m_speedButton11, m_speedButton13, m_speedButton14, m_speedButton12}) {
        // Connected means twins hidden; disconnected means all five shown over the disabled live
        // buttons.
        twin->setVisible(!connected);
    }
}

// Affects only the send and fetch pair and their twins. For example, live false hides buttons 3
// and 4 and shows twins 13 and 14, while load, save and factory are left as they were.
void SettingsGroup::ShowSendAndFetch(bool live) {
    m_speedButton3->setVisible(live);
    m_speedButton4->setVisible(live);
    m_speedButton13->setVisible(!live);
    m_speedButton14->setVisible(!live);
}

// Only send and its twin change; fetch and its twin keep whatever ShowSendAndFetch last set.
void SettingsGroup::ShowSendBusy(bool busy) {
    m_speedButton14->setVisible(busy);
    m_speedButton3->setVisible(!busy);
}

void SettingsGroup::SetFileName(const QString& caption) {
    m_rxLabel1->setText(caption);
}

core::FileDialogRequest SettingsGroup::PrepareFileDialog() {
    // Read on each call, so a working folder changed since the last dialog is picked up and
    // remembered in the tooltip.
    const QString folder = QDir::currentPath();
    m_rxLabel1->setToolTip(folder);
    return {folder, kSettingsFileFilter, kSettingsFileProposedName, kSettingsFileSuffix};
}

QString SettingsGroup::FolderHint() const {
    return m_rxLabel1->toolTip();
}

}  // namespace qeb::ui
