#pragma once

#include <string>

namespace platform {

// The value of the process's environment variable; empty when it is not set.
std::string environmentVariable(const char* name);

}  // namespace platform
