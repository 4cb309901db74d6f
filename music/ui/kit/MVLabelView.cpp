/*
 * Draws one text in the widget's own font. The setters store their value and schedule a repaint;
 * the style is turned into text flags at paint time.
 */
#include "music/ui/kit/MVLabelView.h"

#include "music/ui/kit/MVTextFlags.h"

#include <QtGui/QPainter>

MVLabelView::MVLabelView(QWidget* parent, uint32_t staticStyle) : QWidget(parent), staticStyle_(staticStyle) {}

void MVLabelView::setText(const QString& text) {
    text_ = text;
    update();
}

void MVLabelView::setStaticStyle(uint32_t style) {
    staticStyle_ = style;
    update();
}

void MVLabelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colours are plain fields: setting one does not schedule a repaint.
    if (backgroundColor != MVUIColors::NoColor)
        painter.fillRect(rect(), MVUIColors::fromColorRef(backgroundColor));
    painter.setFont(font());
    painter.setPen(MVUIColors::fromColorRef(textColor));
    MVTextFlags::draw(painter, rect(), text_, MVTextFlags::fromStaticStyle(staticStyle_));
}
