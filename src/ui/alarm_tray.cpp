/*
 * Keeps a tray icon whose dot colour follows the worst severity among the alarms given to
 * ShowAlarms, a tooltip with the last reading and each alarm, and a context menu whose actions are
 * passed on as signals. Language, reading and alarms are kept as members, so each setter rebuilds
 * from all three only the text or icon it touches. The menu belongs to a unique_ptr rather than to
 * Qt's parent tree.
 */
#include "ui/alarm_tray.h"

#include <QAction>
#include <QColor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <algorithm>

#include "alerts/alarm_texts.h"

namespace qeb::ui {

namespace {

// Panels ask for different sizes; drawing each one keeps the rim sharp instead of scaled.
constexpr int kIconSizesPx[] = {16, 22, 24, 32, 48, 64};
// Display times in milliseconds handed to showMessage: 10 s for a warning, 30 s for a critical
// alarm.
constexpr int kWarningMessageMs = 10000;
constexpr int kCriticalMessageMs = 30000;

// Any language other than Polish gets the English text.
QString Pick(core::Language language, const QString& english, const QString& polish) {
    return language == core::Language::Polish ? polish : english;
}

QColor ColourOf(alerts::Severity severity) {
    switch (severity) {
        case alerts::Severity::None:
            return QColor(0x2e, 0x9d, 0x3e);
        case alerts::Severity::Warning:
            return QColor(0xf2, 0xa1, 0x00);
        case alerts::Severity::Critical:
            return QColor(0xd3, 0x2f, 0x2f);
    }
    // Reached only by a value outside the three enumerators, since the switch returns for each of
    // them.
    return Qt::gray;
}

QPixmap Dot(QColor colour, int sizePx) {
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A darker rim keeps the dot visible on a panel of the same colour.
    const qreal rimPx = std::max(1.0, sizePx / 16.0);
    painter.setPen(QPen(colour.darker(160), rimPx));
    painter.setBrush(colour);
    // Half the rim keeps the stroke inside the pixmap, plus a sixteenth of the size as space; at
    // 32 px the margin is 1 + 2 = 3 and the ellipse is 26 by 26.
    const qreal margin = rimPx / 2 + sizePx / 16.0;
    painter.drawEllipse(QRectF(margin, margin, sizePx - 2 * margin, sizePx - 2 * margin));
    return pixmap;
}

alerts::Severity WorstOf(const std::vector<alerts::ActiveAlarm>& active) {
    alerts::Severity worst = alerts::Severity::None;
    for (const alerts::ActiveAlarm& alarm : active) {
        // Worst means the largest by the enum's own ordering; an empty list gives None, the green
        // dot.
        worst = std::max(worst, alarm.severity);
    }
    return worst;
}

}  // namespace

AlarmTray::AlarmTray(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>()), m_icon(new QSystemTrayIcon(this)) {
    // Texts stay empty here and are filled by ShowMenuTexts in the current language; the object
    // names let each action be found by name.
    m_showWindow = m_menu->addAction(QString());
    m_showWindow->setObjectName(QStringLiteral("showWindowAction"));
    m_acknowledgeAll = m_menu->addAction(QString());
    m_acknowledgeAll->setObjectName(QStringLiteral("acknowledgeAllAction"));
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString());
    m_quit->setObjectName(QStringLiteral("quitAction"));
    connect(m_showWindow, &QAction::triggered, this, &AlarmTray::ShowWindowRequested);
    connect(m_acknowledgeAll, &QAction::triggered, this, &AlarmTray::AcknowledgeAllRequested);
    connect(m_quit, &QAction::triggered, this, &AlarmTray::QuitRequested);

    // The icon only borrows the menu; m_menu keeps owning it.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single or double click brings the window back; the context click opens the
                // menu instead.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    emit ShowWindowRequested();
                }
            });
    ShowMenuTexts();
    // Starts with the green dot, the "no alarms" tooltip and acknowledge-all disabled.
    ShowAlarms({});
    // Without a tray the icon stays hidden, so IsShown is false and ShowMessage returns false,
    // while menu, tooltip and icon are still kept up to date.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon->show();
    }
}

// The menu outlives the tray icon that points at it.
AlarmTray::~AlarmTray() {
    // The body runs before members are destroyed; left to QObject's child deletion, the icon would
    // go only after m_menu was already destroyed.
    delete m_icon;
}

void AlarmTray::SetLanguage(core::Language language) {
    m_language = language;
    ShowMenuTexts();
    ShowToolTip();
}

void AlarmTray::SetLastReading(const QString& text) {
    m_lastReading = text;
    ShowToolTip();
}

void AlarmTray::ShowAlarms(const std::vector<alerts::ActiveAlarm>& active) {
    m_active = active;
    // Enabled only while at least one alarm is unacknowledged; an empty list disables it.
    m_acknowledgeAll->setEnabled(
        std::any_of(m_active.begin(), m_active.end(),
                    [](const alerts::ActiveAlarm& alarm) { return !alarm.acknowledged; }));
    ShowToolTip();
    ShowWorst();
}

bool AlarmTray::ShowMessage(const QString& title, const QString& text, bool critical) {
    // A hidden icon or a platform without balloon messages returns false, so the caller can show
    // the message another way.
    if (!m_icon->isVisible() || !QSystemTrayIcon::supportsMessages()) {
        return false;
    }
    m_icon->showMessage(title, text,
                        critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Warning,
                        critical ? kCriticalMessageMs : kWarningMessageMs);
    return true;
}

QIcon AlarmTray::IconFor(alerts::Severity worst) {
    QIcon icon;
    // Six pixmaps of one colour, one per size, so a panel asking for any of them gets one drawn
    // for that size.
    for (const int sizePx : kIconSizesPx) {
        icon.addPixmap(Dot(ColourOf(worst), sizePx));
    }
    return icon;
}

QIcon AlarmTray::Icon() const {
    return m_icon->icon();
}

QString AlarmTray::ToolTip() const {
    return m_icon->toolTip();
}

bool AlarmTray::IsShown() const {
    return m_icon->isVisible();
}

void AlarmTray::ShowMenuTexts() {
    m_showWindow->setText(
        Pick(m_language, QStringLiteral("Show window"), QStringLiteral("Pokaż okno")));
    m_acknowledgeAll->setText(
        Pick(m_language, QStringLiteral("Acknowledge all"), QStringLiteral("Potwierdź wszystkie")));
    m_quit->setText(Pick(m_language, QStringLiteral("Quit"), QStringLiteral("Zakończ")));
}

void AlarmTray::ShowToolTip() {
    // Example: a last reading and two alarms, one acknowledged, give four lines: the title, the
    // reading, and one line per alarm with " (acknowledged)" on the second.
    QStringList lines{QStringLiteral("PH Controller Qeb-01")};
    if (!m_lastReading.isEmpty()) {
        lines << m_lastReading;
    }
    if (m_active.empty()) {
        lines << Pick(m_language, QStringLiteral("No alarms"), QStringLiteral("Brak alarmów"));
    }
    for (const alerts::ActiveAlarm& alarm : m_active) {
        QString line = alerts::ShortText(alarm.details, m_language);
        if (alarm.acknowledged) {
            line += Pick(m_language, QStringLiteral(" (acknowledged)"),
                         QStringLiteral(" (potwierdzony)"));
        }
        lines << line;
    }
    const QString toolTip = lines.join(QLatin1Char('\n'));
    // Called for every reading, so an unchanged text skips setting the tooltip again.
    if (toolTip != m_icon->toolTip()) {
        m_icon->setToolTip(toolTip);
    }
}

// Drawing the six sizes of a dot cost three quarters of the window's time at the full line
// rate when it ran for every reading; it is drawn when the alarms change, and readings only
// change the tooltip.
void AlarmTray::ShowWorst() {
    // Worst is taken from the stored list, so only ShowAlarms changes the icon.
    m_icon->setIcon(IconFor(WorstOf(m_active)));
}

}  // namespace qeb::ui
