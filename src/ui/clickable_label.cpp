/*
 * A FittedLabel with a hand cursor that emits Clicked when the left button is released over it.
 */
#include "ui/clickable_label.h"

#include <QMouseEvent>

namespace qeb::ui {

ClickableLabel::ClickableLabel(QWidget* parent) : FittedLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release after dragging off the label does not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace qeb::ui
