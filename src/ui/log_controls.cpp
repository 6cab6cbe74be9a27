/*
 * Places the log box and two show-folder pictures at one spot on the window; only the active
 * picture has a click signal and a hand cursor. ShowConnected enables the box and swaps the
 * pictures. HoldAfterClick blocks the calling thread through a disabled phase and an enabled
 * phase.
 */
#include "ui/log_controls.h"

#include <QCheckBox>

#include "ui/language_texts.h"
#include "ui/svg_picture.h"

namespace qeb::ui {
namespace {

// Each phase lasts this long, so one hold takes 600 ms in all.
constexpr int kHoldAfterClickMs = 300;

}  // namespace

LogControls::LogControls(const InterfaceLanguage& language, QWidget* window)
    : QObject(window), m_language(language) {
    m_checkBox1 = new QCheckBox(window);
    m_checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_checkBox1->move(253, 183);
    m_checkBox1->adjustSize();
    // Stays disabled until ShowConnected(true).
    m_checkBox1->setEnabled(false);
    connect(m_checkBox1, &QCheckBox::clicked, this, &LogControls::LogBoxClicked);

    m_image5 = new SvgPicture(QStringLiteral("Image5"),
                              QStringLiteral(":/show_folder_inactive.svg"), window);
    m_image5->setGeometry(275, 173, 32, 32);
    m_image6 = new SvgPicture(QStringLiteral("Image6"), QStringLiteral(":/show_folder_active.svg"),
                              window);
    m_image6->setGeometry(275, 173, 32, 32);
    m_image6->setCursor(Qt::PointingHandCursor);
    m_image6->hide();
    connect(m_image6, &SvgPicture::Clicked, this, &LogControls::ShowFolderClicked);
    connect(&m_language, &InterfaceLanguage::Changed, this, &LogControls::ShowTexts);
    ShowTexts();
}

void LogControls::ShowTexts() {
    m_checkBox1->setToolTip(m_language.Text(texts::kLogHint));
    m_image6->setToolTip(m_language.Text(texts::kShowFolderHint));
}

void LogControls::ShowConnected(bool connected) {
    m_checkBox1->setEnabled(connected);
    m_image5->setVisible(!connected);
    m_image6->setVisible(connected);
}

void LogControls::HoldAfterClick(core::Sleeper& sleeper) {
    m_checkBox1->setEnabled(false);
    // repaint draws at once, not later like update, so the disabled look appears before the thread
    // sleeps without handling events.
    m_checkBox1->repaint();
    sleeper.SleepMs(kHoldAfterClickMs);
    m_checkBox1->setEnabled(true);
    m_checkBox1->repaint();
    // The thread keeps waiting after the box is drawn enabled again.
    sleeper.SleepMs(kHoldAfterClickMs);
}

}  // namespace qeb::ui
