#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

#include "core/prompts.h"

namespace qeb::ui {

class ClickableLabel;
class InterfaceLanguage;

// GroupBox14: load, save, fetch, factory-defaults and send buttons, the grey twins that cover
// them while disconnected or busy, and the name of the settings file last saved or loaded.
class SettingsGroup : public QGroupBox {
    Q_OBJECT
public:
    static constexpr const char* kNoFileCaption = "*.*";

    SettingsGroup(const InterfaceLanguage& language, QWidget* window);

    QToolButton* LoadButton() const { return m_speedButton1; }
    QToolButton* SaveButton() const { return m_speedButton2; }
    QToolButton* SendButton() const { return m_speedButton3; }
    QToolButton* FetchButton() const { return m_speedButton4; }
    QToolButton* FactoryButton() const { return m_speedButton6; }
    ClickableLabel* FileNameLabel() const { return m_rxLabel1; }

    // Disconnected, the group is dead and the five grey twins cover the live buttons.
    void ShowConnected(bool connected);
    // Send and fetch are greyed while the port is being reopened, and stay so when the reopen
    // failed: there is nothing to send to.
    void ShowSendAndFetch(bool live);
    // While a send settles, the send button is covered by its grey twin.
    void ShowSendBusy(bool busy);

    void SetFileName(const QString& caption);
    // A settings file dialog starts in the working folder, which the file name then remembers:
    // a click on it opens the folder of the last dialog.
    core::FileDialogRequest PrepareFileDialog();
    QString FolderHint() const;

private:
    void ShowTexts();

    const InterfaceLanguage& m_language;
    QToolButton* m_speedButton1;
    QToolButton* m_speedButton2;
    QToolButton* m_speedButton4;
    QToolButton* m_speedButton6;
    QToolButton* m_speedButton3;
    QToolButton* m_speedButton10;
    QToolButton* m_speedButton11;
    QToolButton* m_speedButton13;
    QToolButton* m_speedButton14;
    QToolButton* m_speedButton12;
    QFrame* m_bevel2;
    QLabel* m_label327;
    ClickableLabel* m_rxLabel1;
};

}  // namespace qeb::ui
