#pragma once

#include <string>

namespace MV {

// A new unique name in the 8-4-4-4-12 form, lower case (36 characters).
std::string generateUuidString();

}  // namespace MV
