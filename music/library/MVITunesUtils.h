#pragma once

#include <string>

// Finds the iTunes library's XML export on disk.
class MVITunesUtils {
public:
    // The export ("iTunes Music Library.xml", else "iTunes Library.xml") in
    // the My Music folder or a music folder, or below one; empty when none.
    static std::string findLibraryFile();

    // The full path of a file of that name in the folder or below it that
    // has the library's database file "iTunes Library.itl" beside it; empty
    // when there is none.
    static std::string findFileRecursively(const std::string& folder, const std::string& name);
};
