#include "webview/ClientWindowSize.h"

#include <cmath>

namespace {

// One side: the available pixels when the scaled size would pass them,
// which is decided before anything is multiplied.
int sideWithin(long long logical, double scale, int available, bool& clamped) {
    if (available <= 0)
        available = ClientWindowSize::LargestSide;
    if (static_cast<double>(logical) > available / scale) {
        clamped = true;
        return available;
    }
    return static_cast<int>(static_cast<double>(logical) * scale);
}

}  // namespace

std::optional<ClientWindowSize> ClientWindowSize::within(long long width, long long height, double scale,
                                                         int availableWidth, int availableHeight) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    ClientWindowSize size;
    size.width = sideWithin(width, scale, availableWidth, size.clamped);
    size.height = sideWithin(height, scale, availableHeight, size.clamped);
    return size;
}
