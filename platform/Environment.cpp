/*
 * Wraps getenv, whose null becomes an empty string, so unset and empty variables look alike.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace platform
