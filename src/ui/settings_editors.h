#pragma once

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QSpinBox>

#include "settings/settings_record.h"

namespace qeb::ui {

class InterfaceLanguage;

// The six settings editors: pH range, alarm margin and KH on Panel1, LCD brightness and contrast
// with their captions on the window itself. Decimal editors show a decimal comma (6,90).
class SettingsEditors : public QObject {
    Q_OBJECT
public:
    SettingsEditors(const InterfaceLanguage& language, QWidget* window);

    // The numbers in the editors' texts, read in extended precision. A text still being typed is
    // first settled by its editor. Throws core::ConversionError when a text is not a number.
    settings::SettingsValues Values() const;
    // A value outside an editor's range becomes the nearer bound.
    void SetValues(const settings::SettingsValues& values);

    // The editors and their captions on Panel1 are usable only while connected.
    void ShowConnected(bool connected);

private:
    void ShowTexts();

    const InterfaceLanguage& m_language;
    QFrame* m_panel1;
    QLabel* m_label13;
    QLabel* m_label6;
    QLabel* m_label14;
    QLabel* m_label19;
    QDoubleSpinBox* m_rxSpinEdit7;
    QDoubleSpinBox* m_rxSpinEdit8;
    QDoubleSpinBox* m_rxSpinEdit11;
    QSpinBox* m_rxSpinEdit12;
    QSpinBox* m_rxSpinEdit9;
    QSpinBox* m_rxSpinEdit10;
    QLabel* m_label2;
    QLabel* m_label28;
};

}  // namespace qeb::ui
