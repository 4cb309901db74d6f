/*
 * Paints a button in layers: the background colour, the image for the current state, then the
 * text. loadImages() fills the image slots, itemState() turns Qt's button state into bits, and
 * imageForState() picks a slot from those bits and from which images are there.
 */
#include "music/ui/kit/MVButton.h"

#include "music/ui/kit/MVViewUtils.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

MVButton::MVButton(QWidget* parent) : QAbstractButton(parent) {}

bool MVButton::loadImages(const char* normal, const char* pressed, const char* focused, const char* disabled) {
    // Old images are dropped first, so an optional name left null this time does not keep the
    // image of an earlier call.
    for (CGdiPlusBitmapResource& image : images_)
        image = CGdiPlusBitmapResource();
    if (!normal || !images_[Normal].load(normal, CGdiPlusBitmapResource::PngType))
        return false;
    bool result = true;
    const char* optional[] = {pressed, focused, disabled};
    // The names stand in the order of the Image values, one slot further on: index 0, pressed,
    // goes to slot 1. A failed image does not stop the ones after it from loading.
    for (int i = 0; i < 3; ++i) {
        if (optional[i] && !images_[i + 1].load(optional[i], CGdiPlusBitmapResource::PngType))
            result = false;
    }
    imagesLoaded_ = true;
    return result;
}

// The order of the tests sets the priority. With state 0x14, focus and disabled together, the
// focused image is chosen if present, else the disabled one, else the normal one.
MVButton::Image MVButton::imageForState(unsigned itemState, bool hasPressed, bool hasFocused, bool hasDisabled) {
    if ((itemState & (StateSelected | StateChecked)) && hasPressed)
        return Pressed;
    if ((itemState & StateFocus) && hasFocused)
        return Focused;
    if ((itemState & StateDisabled) && hasDisabled)
        return Disabled;
    return Normal;
}

unsigned MVButton::itemState() const {
    unsigned state = 0;
    if (isDown())
        state |= StateSelected;
    if (isChecked())
        state |= StateChecked;
    if (hasFocus())
        state |= StateFocus;
    if (!isEnabled())
        state |= StateDisabled;
    return state;
}

void MVButton::paintEvent(QPaintEvent*) {
    if (rect().isEmpty())
        return;
    QPainter painter(this);
    if (backgroundColor != MVUIColors::NoColor)
        painter.fillRect(rect(), MVUIColors::fromColorRef(backgroundColor));
    if (imagesLoaded_) {
        const Image chosen = imageForState(itemState(), images_[Pressed].bitmap(), images_[Focused].bitmap(),
                                           images_[Disabled].bitmap());
        if (const QImage* image = images_[chosen].bitmap()) {
            // The image is stretched to the button's rectangle, so it is smoothed for sizes that
            // differ from its own.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect(), *image);
        }
    }
    painter.setFont(font());
    MVViewUtils::drawButtonText(painter, rect(), text());
}
