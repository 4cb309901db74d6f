#pragma once

#include "toolkit/CancellationResult.h"

#include <cstdint>
#include <functional>

namespace MV {

// How far a task or operation got, in work units (bytes of encoded audio for
// the music sync).
struct Progress {
    uint64_t total = 0;
    uint64_t completed = 0;
};

// Hears progress and answers whether the work goes on; an empty callback
// counts as "continue".
using ProgressCallback = std::function<CancellationResult(const Progress&)>;

}  // namespace MV
