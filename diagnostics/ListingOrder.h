#pragma once

#include <string>
#include <vector>

// The order in which the program's original file system lists a folder:
// ascending by name without regard to letter case. The crash-dump store relies
// on it ("oldest first"), and archives list folders in it.
bool listsBefore(const std::string& a, const std::string& b);

// The entries of a folder, "." and ".." left out, in listing order; false
// when it cannot be read.
bool listFolderEntries(const std::string& folder, std::vector<std::string>& names);
