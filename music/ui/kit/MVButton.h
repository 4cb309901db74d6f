#pragma once

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"

#include <QtWidgets/QAbstractButton>

#include <cstdint>

// A push button drawn as one of four images by its state, with its text
// centred over it in white.
class MVButton : public QAbstractButton {
public:
    // Item states the image is chosen by.
    static constexpr unsigned StateSelected = 0x1;
    static constexpr unsigned StateDisabled = 0x4;
    static constexpr unsigned StateChecked = 0x8;
    static constexpr unsigned StateFocus = 0x10;

    enum Image : int { Normal = 0, Pressed = 1, Focused = 2, Disabled = 3 };

    explicit MVButton(QWidget* parent = nullptr);

    // Names of "PNG" resources; the last three may be null. False when the
    // normal image or a given optional one fails; the images count as loaded
    // once the normal one is.
    bool loadImages(const char* normal, const char* pressed = nullptr, const char* focused = nullptr,
                    const char* disabled = nullptr);
    bool imagesLoaded() const { return imagesLoaded_; }

    // Pressed (or checked) before focused before disabled, each only when
    // its image is there; else the normal image.
    static Image imageForState(unsigned itemState, bool hasPressed, bool hasFocused, bool hasDisabled);
    // The button's item state now.
    unsigned itemState() const;

    // COLORREF painted under the image; NoColor lets the parent show.
    uint32_t backgroundColor = MVUIColors::NoColor;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CGdiPlusBitmapResource images_[4];
    bool imagesLoaded_ = false;
};
