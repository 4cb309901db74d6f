#pragma once

#include <QtWidgets/QWidget>

#include <cstdint>

// The base of the music screens: a window filled with one background colour.
// Screens are made without a parent and placed into their host later.
class MVViewController : public QWidget {
public:
    explicit MVViewController(QWidget* parent = nullptr);

    // A COLORREF.
    void setBackgroundColor(uint32_t colorRef);
};
