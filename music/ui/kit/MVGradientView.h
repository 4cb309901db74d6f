#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>

// A view filled with a linear gradient, top to bottom or left to right.
class MVGradientView : public QWidget {
public:
    enum Direction : int { TopToBottom = 0, LeftToRight = 1 };

    // Colours are ARGB.
    MVGradientView(uint32_t startColor, uint32_t endColor, int direction, QWidget* parent = nullptr);

    uint32_t startColor;
    uint32_t endColor;
    int direction;

protected:
    void paintEvent(QPaintEvent* event) override;
};
