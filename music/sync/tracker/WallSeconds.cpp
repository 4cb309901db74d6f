/*
 * Gives the span between two clock readings in seconds, cut toward zero to whole milliseconds:
 * 1,999 microseconds give 0.001.
 */
#include "music/sync/tracker/WallSeconds.h"

namespace MV {

double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(to - from);
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(micros).count()) / 1000.0;
}

}  // namespace MV
