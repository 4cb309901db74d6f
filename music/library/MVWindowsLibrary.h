#pragma once

#include <string>
#include <vector>

// The music folders the user configures may hold folder paths or the names of
// shell libraries. Linux has no shell libraries; the one library the program
// knows is the user's Music library, named "shell:MusicLibrary" or by its
// parsing name "::{031E4825-7B94-4DC3-B131-E946B44C8DD5}\{2112AB0A-C86A-4FFE-A368-0DE96E47012E}"
// (either without regard to case), whose folders are those of the music
// settings' library.
namespace MVWindowsLibrary {

// The text under which a path or a library is shown: "Music" for the Music
// library, the absolute path of an existing file or folder in its normal form;
// empty for anything else.
std::string displayName(const std::string& name);

// The file-system folders of the library, in the library's order; empty when
// the name is no library or the library has no folders.
std::vector<std::string> folders(const std::string& name);

}  // namespace MVWindowsLibrary
