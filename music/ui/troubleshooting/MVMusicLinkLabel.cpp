/*
 * Turns a label into a link by calling the clicked handler when the left button is released over
 * it.
 */
#include "music/ui/troubleshooting/MVMusicLinkLabel.h"

#include <QtGui/QMouseEvent>

MVMusicLinkLabel::MVMusicLinkLabel(QWidget* parent, uint32_t staticStyle) : MVLabelView(parent, staticStyle) {
    setCursor(Qt::PointingHandCursor);
}

void MVMusicLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the label does not count, and the handler may be unset.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
        clicked();
    MVLabelView::mouseReleaseEvent(event);
}
