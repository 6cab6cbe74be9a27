#include "ui/fonts.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace qeb::ui {
namespace {

// A disabled label is drawn in this grey whatever its colour, so the disabled style shows.
const QColor kDisabledTextGrey(0x80, 0x80, 0x80);
// The drawn text kept per label, in KiB: the big pH figure's is 37 KiB.
constexpr qsizetype kDrawnLooksKib = 256;

}  // namespace

QFont PixelFont(int pixelSize, bool bold) {
    QFont font(QString::fromLatin1(kSansFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

FittedLabel::FittedLabel(QWidget* parent) : QLabel(parent), m_drawn(kDrawnLooksKib) {}

size_t qHash(const FittedLabel::Look& look, size_t seed) {
    return qHashMulti(seed, look.text, look.colour, look.size.width(), look.size.height(),
                      qRound(look.ratio * 100));
}

FittedLabel::Shape FittedLabel::CurrentShape() const {
    return Shape{font(),       margin(),     indent(),          alignment(),
                 wordWrap(),   textFormat(), contentsMargins(), minimumSize(),
                 frameWidth(), style(),      layoutDirection()};
}

void FittedLabel::Reshape() const {
    Shape shape = CurrentShape();
    if (!(shape == m_shape)) {
        m_shape = std::move(shape);
        m_sizes.fill({});
        auto* self = const_cast<FittedLabel*>(this);
        self->m_drawn.clear();
        self->m_lastPainted = Look{};
    }
}

QSize FittedLabel::sizeHint() const {
    // A picture's size is its own business.
    if (!pixmap().isNull()) {
        return QLabel::sizeHint();
    }
    Reshape();
    const QString shown = text();
    const auto length = static_cast<std::size_t>(shown.size());
    if (length > kKeptTextChars) {
        return QLabel::sizeHint();
    }
    const auto* chars = reinterpret_cast<const char16_t*>(shown.utf16());
    for (const KeptSize& kept : m_sizes) {
        if (kept.size.isValid() && kept.length == length &&
            std::equal(chars, chars + length, kept.text.begin())) {
            return kept.size;
        }
    }
    KeptSize& slot = m_sizes[m_nextSize];
    m_nextSize = (m_nextSize + 1) % kKeptSizes;
    slot.size = QLabel::sizeHint();
    slot.length = length;
    std::copy(chars, chars + length, slot.text.begin());
    return slot.size;
}

bool FittedLabel::DrawsPlainText() const {
    const QString shown = text();
    const bool plain = textFormat() == Qt::PlainText ||
                       (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    return plain && !shown.isEmpty() && pixmap().isNull() && !wordWrap() && frameWidth() == 0 &&
           indent() <= 0 && buddy() == nullptr &&
           !(textInteractionFlags() &
             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

// What QLabel's paintEvent does for a plain text without frame, indent or shortcut, onto a
// transparent picture.
QPixmap FittedLabel::DrawnText(const Look& look) const {
    QPixmap pixmap((QSizeF(look.size) * look.ratio).toSize());
    pixmap.setDevicePixelRatio(look.ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font());
    QStyleOption option;
    option.initFrom(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::LayoutDirection direction =
        look.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags =
        static_cast<int>(QStyle::visualAlignment(direction, alignment())) |
        (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), look.text,
                          foregroundRole());
    return pixmap;
}

void FittedLabel::paintEvent(QPaintEvent* event) {
    Reshape();
    if (!DrawsPlainText()) {
        QLabel::paintEvent(event);
        return;
    }
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const Look look{text(), palette().color(group, foregroundRole()).rgba(), size(),
                    devicePixelRatioF()};
    const QPixmap* drawn = m_drawn.object(look);
    if (drawn == nullptr) {
        // Kept once painted twice running, as a neighbour's repaint does: the big pH figure
        // overlaps two labels, and each of its changes repaints them with their own text. A
        // look shown once, like the clock's time, is drawn straight away, as keeping it would
        // cost more. One look is kept, so the heap of a window that runs for months stays flat.
        if (!(look == m_lastPainted)) {
            m_lastPainted = look;
            QLabel::paintEvent(event);
            return;
        }
        m_drawn.clear();
        m_lastPainted = look;
        auto* kept = new QPixmap(DrawnText(look));
        const qsizetype kib = std::max<qsizetype>(1, kept->width() * kept->height() * 4 / 1024);
        // A picture larger than the whole budget is not kept (and is gone already).
        if (!m_drawn.insert(look, kept, kib)) {
            QLabel::paintEvent(event);
            return;
        }
        drawn = m_drawn.object(look);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, *drawn);
}

void ConfigureLabel(QLabel* label, const QString& objectName, const QString& text, int left,
                    int top, const QFont& font, const QColor& color) {
    label->setText(text);
    label->setObjectName(objectName);
    label->setFont(font);
    SetLabelColor(label, color);
    label->move(left, top);
    label->adjustSize();
}

QLabel* MakeLabel(const QString& objectName, const QString& text, QWidget* parent, int left,
                  int top, const QFont& font, const QColor& color) {
    auto* label = new FittedLabel(parent);
    ConfigureLabel(label, objectName, text, left, top, font, color);
    return label;
}

void SetLabelColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledTextGrey);
    label->setPalette(palette);
}

void SetLabelText(QLabel* label, const QString& text) {
    if (label->text() == text) {
        return;
    }
    label->setText(text);
    label->adjustSize();
}

}  // namespace qeb::ui
