#pragma once

#include <QtWidgets/QPushButton>

#include <cstdint>

// A flat push button of the music screens: an optional image beside its
// text, on a face colour of its own, without a border or focus frame.
class MVMusicTextButton : public QPushButton {
public:
    explicit MVMusicTextButton(const QString& text = QString(), QWidget* parent = nullptr);

    // COLORREF values.
    void setColors(uint32_t face, uint32_t text);
    // An image of the resources ("PNG"); false, showing none, when it is
    // missing or cannot be decoded.
    bool setImage(const char* name);
    // The image after the text instead of before it.
    void setImageOnRight(bool onRight);
};
