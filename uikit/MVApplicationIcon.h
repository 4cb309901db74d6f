#pragma once

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

// The program's icon (the logo of the built-in pages), for the caption of
// its windows and the icon of its message boxes. Needs a GUI application.
class MVApplicationIcon {
public:
    static QIcon icon();
    // Scaled smoothly to size × size pixels; empty when the resource is missing.
    static QPixmap pixmap(int size);
};
