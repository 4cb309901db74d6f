/*
 * Fills the widget's whole area with one palette colour, which Qt paints by itself because the
 * constructor turns auto-fill on.
 */
#include "music/ui/base/MVViewController.h"

#include "music/context/texts/MVUIColors.h"

#include <QtGui/QPalette>

MVViewController::MVViewController(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void MVViewController::setBackgroundColor(uint32_t colorRef) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MVUIColors::fromColorRef(colorRef));
    setPalette(palette);
}
