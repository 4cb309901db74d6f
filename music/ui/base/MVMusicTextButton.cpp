/*
 * Styles a flat Qt button through a style sheet and shows a decoded resource image as its icon.
 */
#include "music/ui/base/MVMusicTextButton.h"

#include "music/context/texts/MVUIColors.h"
#include "music/ui/kit/CGdiPlusBitmapResource.h"

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

MVMusicTextButton::MVMusicTextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
    // Tab reaches the button, but a click does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    setColors(0xFFFFFF, 0);
}

void MVMusicTextButton::setColors(uint32_t face, uint32_t text) {
    // COLORREF keeps red in its low byte: 0x0000FF becomes "#ff0000".
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; padding: 0px; }")
                      .arg(MVUIColors::fromColorRef(face).name(), MVUIColors::fromColorRef(text).name()));
}

bool MVMusicTextButton::setImage(const char* name) {
    CGdiPlusBitmapResource image;
    if (!name || !image.load(name, CGdiPlusBitmapResource::PngType) || !image.bitmap()) {
        // Clears an earlier image, so a failed load does not leave it showing.
        setIcon(QIcon());
        return false;
    }
    const QPixmap pixmap = QPixmap::fromImage(*image.bitmap());
    setIcon(QIcon(pixmap));
    // Without this, Qt would shrink a larger image to the style's default icon size.
    setIconSize(pixmap.size());
    return true;
}

void MVMusicTextButton::setImageOnRight(bool onRight) {
    setLayoutDirection(onRight ? Qt::RightToLeft : Qt::LeftToRight);
}
