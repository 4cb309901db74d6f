#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts programs without a shell, each argument passed as it is.
class ProgramLauncher {
public:
    // Starts the running program's own executable again with the arguments
    // and the present environment; does not wait for it. False when it could
    // not be started.
    static bool startSelf(const std::vector<std::string>& arguments);
};

}  // namespace platform
