#pragma once

#include <chrono>

namespace MV {

// The difference in whole milliseconds, as seconds.
double secondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to);

}  // namespace MV
