/*
 * Hides itself on a left-button release and then calls the delegate, which thus finds it already
 * hidden; other buttons go to the base class.
 */
#include "music/ui/kit/MVOverlayView.h"

#include <QtGui/QMouseEvent>

MVOverlayView::MVOverlayView(QWidget* parent) : MVColoredView(parent) {}

void MVOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        MVColoredView::mouseReleaseEvent(event);
        return;
    }
    hide();
    if (delegate)
        delegate->overlayClicked(this);
    event->accept();
}
