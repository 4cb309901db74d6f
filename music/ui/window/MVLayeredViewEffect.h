#pragma once

#include <QtWidgets/QGraphicsEffect>

// Blends a child view over its siblings as a layered window with one alpha
// for the whole window would be: the view paints onto a surface of its own
// that keeps no alpha (a half-transparent fill that replaces the pixels
// becomes its colour over black), and that surface is drawn with the
// opacity. It needs no compositing manager, unlike a window's opacity.
class MVLayeredViewEffect : public QGraphicsEffect {
public:
    MVLayeredViewEffect(double opacity, QObject* parent);

protected:
    void draw(QPainter* painter) override;

private:
    const double opacity_;
};
