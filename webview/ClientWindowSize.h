#pragma once

#include <optional>

// The client size in pixels that a window may be given for a logical size a
// page or a file asks for: the size times the screen's scale, truncated, but
// never more than the screen offers. A page may ask for sizes up to 2^32 and
// more than a screen holds would overflow the arithmetic and make a window
// surface of gigabytes, so the size is held to the available area before it
// is scaled.
struct ClientWindowSize {
    // Used where the screen tells no available area.
    static constexpr int LargestSide = 8192;

    int width = 0;
    int height = 0;
    // Less than asked for in width or height.
    bool clamped = false;

    // Nothing when width or height is not above 0. A scale that is not above
    // 0 counts as 1; an available side that is not above 0 as LargestSide.
    static std::optional<ClientWindowSize> within(long long width, long long height, double scale,
                                                  int availableWidth, int availableHeight);
};
