#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>

// A view filled with one colour. A colour that is not opaque replaces the
// pixels under it rather than blending with them.
class MVColoredView : public QWidget {
public:
    explicit MVColoredView(QWidget* parent = nullptr);

    // ARGB; opaque white by default. Set by the owner, who repaints.
    uint32_t color = 0xFFFFFFFF;

    // Fills the rectangle with the colour, as the view paints itself.
    static void fill(QPainter& painter, const QRect& rect, uint32_t argb);

protected:
    void paintEvent(QPaintEvent* event) override;
};
