#include <QComboBox>

#include "ui/language_texts.h"
#include "ui/trend_window.h"

// Which controller's readings the trend and the export show, where the history holds several
// (two tanks, two controllers on two ports, one history file).
namespace qeb::ui {
namespace {

constexpr Phrase kNoPort{"Pliki zaimportowane bez wskazania sterownika",
                         "Logs imported without a controller"};

}  // namespace

std::optional<QString> TrendWindow::Controller() const {
    if (m_store == nullptr || m_controllers->count() < 2) {
        return std::nullopt;
    }
    return m_controllers->currentData().toString();
}

void TrendWindow::ChooseController(const QString& port) {
    const int index = m_controllers->findData(port);
    if (index < 0) {
        return;
    }
    m_controllers->setCurrentIndex(index);
    m_chosenController = port;
    if (m_showing == Showing::History) {
        Redraw();
    }
}

void TrendWindow::RefreshControllers() {
    QStringList ports;
    if (m_store != nullptr) {
        try {
            ports = m_store->Ports();
        } catch (const history::HistoryError&) {
            // The history's own queries say so when the chart reads it.
        }
    }
    // The keeper's choice stays; at first the controller of this run, else the first one.
    QString chosen = m_chosenController.value_or(CurrentPort());
    if (!ports.contains(chosen)) {
        chosen = ports.isEmpty() ? QString() : ports.front();
    }
    const QSignalBlocker quiet(m_controllers);
    m_controllers->clear();
    for (const QString& port : ports) {
        m_controllers->addItem(port.isEmpty() ? In(kNoPort, m_language) : port, port);
    }
    m_controllers->setCurrentIndex(std::max(0, m_controllers->findData(chosen)));
    m_controllers->setVisible(ports.size() > 1);
}

}  // namespace qeb::ui
