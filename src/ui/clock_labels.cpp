/*
 * Creates the date, day-name and time labels on the window, all disabled with placeholder texts,
 * each forwarding its Clicked as this object's Clicked. ShowClock fills all three from one
 * QDateTime and ShowConnected enables or disables them together. Their tooltips follow the
 * interface language through its Changed signal.
 */
#include "ui/clock_labels.h"

#include "core/clock.h"
#include "ui/clickable_label.h"
#include "ui/fonts.h"
#include "ui/language_texts.h"

namespace qeb::ui {
namespace {

const QColor kClockTextColor(Qt::black);
constexpr int kClockFontPx = 13;
constexpr int kClockTopPx = 110;

}  // namespace

ClockLabels::ClockLabels(const InterfaceLanguage& language, QWidget* window)
    : QObject(window), m_language(language) {
    const QFont font = PixelFont(kClockFontPx, true);
    const auto make = [&](const char* name, const char* text, int left) {
        auto* label = new ClickableLabel(window);
        ConfigureLabel(label, QString::fromLatin1(name), QString::fromLatin1(text), left,
                       kClockTopPx, font, kClockTextColor);
        // Stays disabled until ShowConnected(true); a disabled widget gets no mouse events, so it
        // emits no Clicked.
        label->setEnabled(false);
        connect(label, &ClickableLabel::Clicked, this, &ClockLabels::Clicked);
        return label;
    };
    // Left edges in pixels at the common top of 110; the placeholders size each label before the
    // first ShowClock.
    m_label4 = make("Label4", "2016-10-01", 24);
    m_label3 = make("Label3", "Poniedzialek", 105);
    m_label5 = make("Label5", "18:00:00", 265);
    connect(&m_language, &InterfaceLanguage::Changed, this, &ClockLabels::ShowTexts);
    ShowTexts();
}

void ClockLabels::ShowTexts() {
    m_label3->setToolTip(m_language.Text(texts::kDayHint));
    m_label4->setToolTip(m_language.Text(texts::kDateHint));
    m_label5->setToolTip(m_language.Text(texts::kTimeHint));
}

void ClockLabels::ShowClock(const QDateTime& now) {
    SetLabelText(m_label5, QString::fromStdString(core::LongTimeText(now)));
    SetLabelText(m_label4, QString::fromStdString(core::ShortDateText(now)));
    // Qt's dayOfWeek runs 1 for Monday to 7 for Sunday.
    SetLabelText(m_label3, DayName(now.date().dayOfWeek(), m_language.Current()));
}

void ClockLabels::ShowConnected(bool connected) {
    for (QLabel* label : {m_label3, m_label4, m_label5}) {
        label->setEnabled(connected);
    }
}

}  // namespace qeb::ui
