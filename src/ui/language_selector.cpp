/*
 * Builds the language box: for each language a pale and a bright flag stacked at the same place,
 * plus a code label. ShowLanguage shows the bright flag of the current language and the pale flag
 * of the other, and rewrites the label's code and hint; it runs at construction and on each
 * InterfaceLanguage change. Only the pale flags are connected, and their clicks come out as the
 * box's own signals; choosing the language is left to whoever listens.
 */
#include "ui/language_selector.h"

#include <QLabel>

#include "ui/fonts.h"
#include "ui/language_texts.h"
#include "ui/svg_picture.h"

namespace qeb::ui {
namespace {

constexpr int kFlagSidePx = 24;
constexpr int kCodeTopPx = 23;
// The two codes differ in width; each is centred between the flags.
constexpr int kPolishCodeLeftPx = 39;
constexpr int kEnglishCodeLeftPx = 38;

SvgPicture* MakeFlag(const char* name, const char* resource, const char* hint, int left, int top,
                     QWidget* parent) {
    // The first argument becomes the object name, the second is a Qt resource path of the SVG.
    auto* flag = new SvgPicture(QString::fromLatin1(name), QString::fromLatin1(resource), parent);
    flag->setGeometry(left, top, kFlagSidePx, kFlagSidePx);
    flag->setToolTip(QString::fromUtf8(hint));
    return flag;
}

}  // namespace

LanguageSelector::LanguageSelector(const InterfaceLanguage& language, QWidget* parent)
    : QGroupBox(parent), m_language(language) {
    setObjectName(QStringLiteral("GroupBox2"));
    // Fixed place and size inside the parent, in pixels.
    setGeometry(2, 0, 88, 44);
    setToolTip(QStringLiteral("   Wybór języka \r\nChoose language"));

    m_image12 = MakeFlag("Image12", ":/flag_pl_pale.svg", "Język polski", 13, 13, this);
    m_image13 = MakeFlag("Image13", ":/flag_pl_bright.svg", "Język polski", 13, 13, this);
    m_image14 = MakeFlag("Image14", ":/flag_en_bright.svg", "English language", 53, 12, this);
    m_image15 = MakeFlag("Image15", ":/flag_en_pale.svg", "English language", 53, 12, this);
    // Only the pale flags, the clickable ones, show the hand cursor.
    m_image12->setCursor(Qt::PointingHandCursor);
    m_image15->setCursor(Qt::PointingHandCursor);

    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));

    connect(m_image12, &SvgPicture::Clicked, this, &LanguageSelector::PalePolishFlagClicked);
    connect(m_image15, &SvgPicture::Clicked, this, &LanguageSelector::PaleEnglishFlagClicked);
    connect(&m_language, &InterfaceLanguage::Changed, this, &LanguageSelector::ShowLanguage);
    // Sets the flags and label once, before any Changed arrives.
    ShowLanguage();
}

void LanguageSelector::ShowLanguage() {
    const bool polish = m_language.IsPolish();
    m_image12->setVisible(!polish);
    m_image13->setVisible(polish);
    m_image14->setVisible(!polish);
    m_image15->setVisible(polish);
    SetLabelText(m_label1, m_language.Text(texts::kLanguageCode));
    m_label1->setToolTip(m_language.Text(texts::kLanguageName));
    // The label moves per language because the two codes differ in width.
    m_label1->move(polish ? kPolishCodeLeftPx : kEnglishCodeLeftPx, kCodeTopPx);
}

}  // namespace qeb::ui
