// A second program for the configuration file's tests: writes the keys
// "<prefix>0" to "<prefix><count - 1>" into the section "shared" of a file, one
// operation each, and exits 0 when every write was saved.
#include <cstdlib>
#include <string>

#include "settings/TavrinoConfig.h"

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    TavrinoConfig config(argv[1]);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        if (!config.setString(prefix + std::to_string(i), std::to_string(i), "shared"))
            return 1;
    }
    return 0;
}
