#pragma once

#include <QtCore/QString>

#include <cstdint>

// One coloured piece of the storage bar: bytes in use drawn in its colour,
// then bytes still to come drawn grey, with the texts of its tooltip.
class MVMusicDiskSpaceIndicatorSegment {
public:
    double firstSize = 0;
    double secondSize = 0;
    // No tooltip while empty.
    QString title;
    // The tooltip's second line.
    QString detail;
    // COLORREF of the first part.
    uint32_t color = 0;
};
