#pragma once

#include <QGroupBox>

class QLabel;

namespace qeb::ui {

class InterfaceLanguage;
class SvgPicture;

// GroupBox2: two flags and the language code. The bright flag shows the window's language; only
// the pale flag of the other language reacts to a click.
class LanguageSelector : public QGroupBox {
    Q_OBJECT
public:
    LanguageSelector(const InterfaceLanguage& language, QWidget* parent);

signals:
    void PalePolishFlagClicked();
    void PaleEnglishFlagClicked();

private:
    void ShowLanguage();

    const InterfaceLanguage& m_language;
    SvgPicture* m_image12;  // pale Polish
    SvgPicture* m_image13;  // bright Polish
    SvgPicture* m_image14;  // bright English
    SvgPicture* m_image15;  // pale English
    QLabel* m_label1;
};

}  // namespace qeb::ui
