#pragma once

#include <cstddef>

namespace platform {

// Writes every byte to the descriptor, resuming after interruptions; false
// when the descriptor refuses or stops taking bytes. Async-signal-safe, so the
// crash handler can use it too.
bool writeAll(int fd, const char* bytes, std::size_t length);

}  // namespace platform
