/*
 * Builds the settings editors: a black panel with spin boxes for pH min, pH max, alarm and KH,
 * plus brightness and contrast editors placed directly on the window. Every editor starts
 * disabled, holding the factory values and showing numbers in the Polish locale; ShowConnected
 * enables them. Values reads each editor's displayed text through core::ParseDecimal, and
 * SetValues clamps incoming values into each editor's range before setting them. Captions and
 * tooltips are shown again whenever the shared InterfaceLanguage emits Changed.
 */
#include "ui/settings_editors.h"

#include <QLocale>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "core/decimal_comma.h"
#include "ui/fonts.h"
#include "ui/language_texts.h"

namespace qeb::ui {
namespace {

constexpr int kEditorHeight = 29;
constexpr int kDecimalEditorWidth = 66;
constexpr int kWholeEditorWidth = 50;
constexpr int kEditorFontPx = 16;
constexpr int kCaptionFontPx = 19;
constexpr int kDashFontPx = 23;
constexpr int kLcdCaptionFontPx = 11;

const QColor kPanelColor(0x00, 0x00, 0x00);
const QColor kCaptionSilver(0xC0, 0xC0, 0xC0);

// The Polish locale shows a decimal comma, and no group separator enters the text that Read later
// parses.
QLocale EditorLocale() {
    QLocale locale(QLocale::Polish, QLocale::Poland);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

void Prepare(QAbstractSpinBox* editor, const char* name, const QPoint& at, int width) {
    editor->setObjectName(QString::fromLatin1(name));
    editor->setLocale(EditorLocale());
    editor->setFont(PixelFont(kEditorFontPx, true));
    editor->setGeometry(at.x(), at.y(), width, kEditorHeight);
    // With keyboard tracking off, typed text is not taken until editing ends; Read commits it
    // explicitly with interpretText.
    editor->setKeyboardTracking(false);
    // Editors stay disabled until ShowConnected(true).
    editor->setEnabled(false);
}

QDoubleSpinBox* DecimalEditor(QWidget* parent, const char* name, const QPoint& at, double minimum,
                              double maximum, long double initial) {
    auto* editor = new QDoubleSpinBox(parent);
    // With two decimals and a step of 0.01, one step up turns 7.00 into 7.01.
    editor->setDecimals(2);
    editor->setSingleStep(0.01);
    editor->setRange(minimum, maximum);
    editor->setValue(static_cast<double>(initial));
    Prepare(editor, name, at, kDecimalEditorWidth);
    return editor;
}

QSpinBox* WholeEditor(QWidget* parent, const char* name, const QPoint& at, int minimum, int maximum,
                      long double initial) {
    auto* editor = new QSpinBox(parent);
    editor->setSingleStep(1);
    editor->setRange(minimum, maximum);
    // The cast truncates any fraction of the initial value; SetWhole rounds instead.
    editor->setValue(static_cast<int>(initial));
    Prepare(editor, name, at, kWholeEditorWidth);
    return editor;
}

QLabel* Caption(const char* name, QWidget* parent, int left, int top, int pixelSize) {
    return MakeLabel(QString::fromLatin1(name), QString(), parent, left, top,
                     PixelFont(pixelSize, true), kCaptionSilver);
}

// Clamped in extended precision first: a huge value must not overflow the editor's own type.
void SetDecimal(QDoubleSpinBox* editor, long double value) {
    editor->setValue(static_cast<double>(
        std::clamp<long double>(value, static_cast<long double>(editor->minimum()),
                                static_cast<long double>(editor->maximum()))));
}

void SetWhole(QSpinBox* editor, long double value) {
    // The value is clamped before rounding, so lround always gets a value inside int range. For
    // example, a KH of 20.6 clamps to 20, and 3.5 rounds to 4.
    const long double clamped =
        std::clamp<long double>(value, editor->minimum(), editor->maximum());
    editor->setValue(static_cast<int>(std::lround(clamped)));
}

long double Read(QAbstractSpinBox* editor) {
    // interpretText takes any text still being typed. The displayed text, with its decimal comma,
    // is then parsed, and whole editors are read the same way into long double.
    editor->interpretText();
    return core::ParseDecimal(editor->text().toStdString());
}

}  // namespace

SettingsEditors::SettingsEditors(const InterfaceLanguage& language, QWidget* window)
    : QObject(window), m_language(language) {
    m_panel1 = new QFrame(window);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setGeometry(34, 470, 281, 104);
    m_panel1->setAutoFillBackground(true);
    QPalette palette = m_panel1->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    m_panel1->setPalette(palette);

    m_label13 = Caption("Label13", m_panel1, 6, 10, kCaptionFontPx);
    m_label6 = MakeLabel(QStringLiteral("Label6"), QStringLiteral("-"), m_panel1, 176, 7,
                         PixelFont(kDashFontPx, true), kCaptionSilver);
    m_label14 = Caption("Label14", m_panel1, 6, 43, kCaptionFontPx);
    m_label19 = Caption("Label19", m_panel1, 6, 76, kCaptionFontPx);

    const settings::SettingsValues& initial = settings::kFactorySettings;
    // The pH min editor's range ends at 8.7 and the max editor's begins at 4.1, each 0.1 short of
    // the other's end.
    m_rxSpinEdit7 = DecimalEditor(m_panel1, "RxSpinEdit7", {100, 6}, 4.0, 8.7, initial.PHmin);
    m_rxSpinEdit8 = DecimalEditor(m_panel1, "RxSpinEdit8", {196, 6}, 4.1, 8.8, initial.PHmax);
    m_rxSpinEdit11 = DecimalEditor(m_panel1, "RxSpinEdit11", {172, 39}, 0.0, 2.5, initial.Alarm);
    m_rxSpinEdit12 = WholeEditor(m_panel1, "RxSpinEdit12", {188, 72}, 0, 20, initial.KH);
    // Brightness and contrast are parented to the window, so their positions are window
    // coordinates outside the black panel.
    m_rxSpinEdit9 = WholeEditor(window, "RxSpinEdit9", {33, 387}, 0, 100, initial.Brightness);
    m_rxSpinEdit10 = WholeEditor(window, "RxSpinEdit10", {255, 387}, 0, 25, initial.Contrast);

    m_label2 = Caption("Label2", window, 46, 369, kLcdCaptionFontPx);
    m_label28 = Caption("Label28", window, 264, 369, kLcdCaptionFontPx);

    connect(&m_language, &InterfaceLanguage::Changed, this, &SettingsEditors::ShowTexts);
    // Called once so that the captions and tooltips have text before any language change.
    ShowTexts();
}

void SettingsEditors::ShowTexts() {
    SetLabelText(m_label13, m_language.Text(texts::kRangeCaption));
    SetLabelText(m_label14, m_language.Text(texts::kAlarmCaption));
    SetLabelText(m_label19, m_language.Text(texts::kKhCaption));
    SetLabelText(m_label2, m_language.Text(texts::kBrightnessCaption));
    SetLabelText(m_label28, m_language.Text(texts::kContrastCaption));
    m_rxSpinEdit7->setToolTip(m_language.Text(texts::kPhMinHint));
    m_rxSpinEdit8->setToolTip(m_language.Text(texts::kPhMaxHint));
    m_rxSpinEdit11->setToolTip(m_language.Text(texts::kAlarmHint));
    m_rxSpinEdit12->setToolTip(m_language.Text(texts::kKhHint));
    m_rxSpinEdit9->setToolTip(m_language.Text(texts::kBrightnessHint));
    m_rxSpinEdit10->setToolTip(m_language.Text(texts::kContrastHint));
}

settings::SettingsValues SettingsEditors::Values() const {
    settings::SettingsValues values;
    values.PHmin = Read(m_rxSpinEdit7);
    values.PHmax = Read(m_rxSpinEdit8);
    values.Alarm = Read(m_rxSpinEdit11);
    values.KH = Read(m_rxSpinEdit12);
    values.Brightness = Read(m_rxSpinEdit9);
    values.Contrast = Read(m_rxSpinEdit10);
    return values;
}

void SettingsEditors::SetValues(const settings::SettingsValues& values) {
    SetDecimal(m_rxSpinEdit7, values.PHmin);
    SetDecimal(m_rxSpinEdit8, values.PHmax);
    SetDecimal(m_rxSpinEdit11, values.Alarm);
    SetWhole(m_rxSpinEdit12, values.KH);
    SetWhole(m_rxSpinEdit9, values.Brightness);
    SetWhole(m_rxSpinEdit10, values.Contrast);
}

void SettingsEditors::ShowConnected(bool connected) {
    // The dash and the brightness and contrast captions are not in this list, so they stay enabled
    // while disconnected.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_rxSpinEdit7, m_rxSpinEdit8, m_rxSpinEdit11, m_rxSpinEdit12, m_rxSpinEdit9,
             m_rxSpinEdit10, m_label13, m_label14, m_label19}) {
        control->setEnabled(connected);
    }
}

}  // namespace qeb::ui
