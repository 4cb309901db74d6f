#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder for a fuzz target, made once at its start: a fuzz run has
// no test to give it a fresh root, and its inputs must touch no real home.
inline std::string makeFuzzFolder() {
    std::string folder = (std::filesystem::temp_directory_path() / "movaro-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        std::abort();
    return folder;
}

}  // namespace testsupport
