#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <array>
#include <cstddef>

namespace qeb::ui {

// "Arial" is the face the layout was measured with; fontconfig maps it to Liberation Sans.
inline constexpr const char* kSansFamily = "Arial";

QFont PixelFont(int pixelSize, bool bold);

// A text label that remembers what it costs to show a text again, for as long as nothing else
// that shapes the text changes:
// - the size it asks for with each text. The labels are sized to their text at every change
//   (adjustSize), and measuring a text lays it out again: at the full line rate that was a tenth
//   of the window's work, for figures that come back to the same few texts;
// - the drawn text of a look (text, colour, size) that comes back, as a picture with a
//   transparent background. A changed figure repaints its neighbours where they overlap it (the
//   big pH figure reaches into two others), and each repaint laid their texts out and blended
//   every glyph again; the pH figure itself wanders over a few dozen texts, and blending its big
//   glyphs was a third of the window's work at the full line rate. A look painted once (the
//   clock's time) is drawn as QLabel draws it.
class FittedLabel : public QLabel {
public:
    explicit FittedLabel(QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Everything besides the text that QLabel's size and drawing depend on.
    struct Shape {
        QFont font;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        Qt::TextFormat format = Qt::AutoText;
        QMargins contents;
        QSize minimum;
        int frameWidth = 0;
        const QStyle* style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;

        bool operator==(const Shape&) const = default;
    };
    struct Look {
        QString text;
        QRgb colour = 0;
        QSize size;
        qreal ratio = 1;

        bool operator==(const Look&) const = default;
    };
    friend size_t qHash(const Look& look, size_t seed);

    Shape CurrentShape() const;
    // Clears what was remembered for another shape.
    void Reshape() const;
    // Whether QLabel draws the text and nothing else, with the style's text call.
    bool DrawsPlainText() const;
    QPixmap DrawnText(const Look& look) const;

    // Short texts only, held in place: the clock brings a new text every second and noise on the
    // line brings any, and the heap of a window that runs for months must stay flat.
    static constexpr std::size_t kKeptTextChars = 15;
    static constexpr std::size_t kKeptSizes = 48;
    struct KeptSize {
        std::array<char16_t, kKeptTextChars> text{};
        std::size_t length = 0;
        QSize size;  // invalid: an empty slot
    };

    mutable Shape m_shape;
    mutable std::array<KeptSize, kKeptSizes> m_sizes;
    mutable std::size_t m_nextSize = 0;
    QCache<Look, QPixmap> m_drawn;
    Look m_lastPainted;
};
// Names, places and colours a label by its top-left corner and sizes it to its text, as the
// layout expects; for label kinds of our own that MakeLabel cannot construct.
void ConfigureLabel(QLabel* label, const QString& objectName, const QString& text, int left,
                    int top, const QFont& font, const QColor& color);

// A label placed by its top-left corner that sizes itself to its text, as the layout expects.
QLabel* MakeLabel(const QString& objectName, const QString& text, QWidget* parent, int left,
                  int top, const QFont& font, const QColor& color);

void SetLabelText(QLabel* label, const QString& text);
// The colour of an enabled label's text; disabled text stays grey.
void SetLabelColor(QLabel* label, const QColor& color);

}  // namespace qeb::ui
