/*
 * Draws a widget through an opaque black surface and blends the result with a single opacity.
 */
#include "music/ui/window/MVLayeredViewEffect.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>

MVLayeredViewEffect::MVLayeredViewEffect(double opacity, QObject* parent)
    : QGraphicsEffect(parent), opacity_(opacity) {}

void MVLayeredViewEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap drawn = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (drawn.isNull())
        return;
    // RGB32 keeps no alpha: red 45 at alpha 127 of 255 lands here as about 22.
    QImage surface(drawn.size(), QImage::Format_RGB32);
    surface.setDevicePixelRatio(drawn.devicePixelRatio());
    surface.fill(Qt::black);
    {
        QPainter onSurface(&surface);
        onSurface.drawPixmap(0, 0, drawn);
    }
    painter->save();
    // The offset is in device coordinates, so the painter's transform must not apply.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(opacity_);
    painter->drawImage(offset, surface);
    painter->restore();
}
