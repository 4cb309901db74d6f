#pragma once

#include <cstdint>

namespace MV {

// The answer of every cancellation check and progress callback of the music
// code: Continue lets the work go on, Cancel makes it stop as soon as possible.
enum class CancellationResult : int32_t {
    Cancel = 0,
    Continue = 1,
};

}  // namespace MV
