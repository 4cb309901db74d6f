#pragma once

#include <QtGui/QIcon>

// The tray's three pictures (icons 163, 165 and 166), drawn in code so that
// no binary image is kept: a round badge, gray when nothing is known, blue
// when a dongle or device is known, green with a turning arrow while a sync
// runs.
class TrayIcons {
public:
    enum Kind { Default = 163, Idle = 165, Syncing = 166 };
    static QIcon icon(Kind kind);
};
