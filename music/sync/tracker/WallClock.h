#pragma once

#include <chrono>
#include <functional>

namespace MV {

// The UTC wall clock that the sync's time figures are read from; tests hand in
// their own to move time at will.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Reads std::chrono::system_clock.
WallClock systemWallClock();

// The difference in whole milliseconds, as seconds.
double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to);

}  // namespace MV
