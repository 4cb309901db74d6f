#pragma once

#include <string>

namespace platform {

// The folders the program keeps its files in. Each maps a Windows known folder
// onto its XDG counterpart; when MOVARO_ROOT is set, every folder lives under
// that one root instead, so that a test never touches the user's real home.
//
// A folder is returned without a trailing slash. With create set, missing
// folders are made (mode 0700, the user's own) and an empty string is returned
// when that fails.
class KnownFolders {
public:
    // All-users application data (program data): the configuration file,
    // the language file and the crash store live below it.
    static std::string programData(bool create = false);
    // The user's local application data: user store, playlist database.
    static std::string localAppData(bool create = false);
    // The user's settings: the registry hives.
    static std::string config(bool create = false);
    // The user's music folder.
    static std::string music(bool create = false);
    // The user's documents and desktop folders.
    static std::string documents(bool create = false);
    static std::string desktop(bool create = false);
    // The user's home folder.
    static std::string home(bool create = false);
    // Temporary files.
    static std::string temp(bool create = false);
    // The program's own cache: files it may lose at any time, kept on a
    // disk rather than in memory.
    static std::string cache(bool create = false);
    // Sockets, pid files and lock files of the running session. Without a
    // session runtime folder it falls back to a folder of this user's in the
    // temporary folder, refused (empty) when it is a link, someone else's, or
    // writable by others.
    static std::string runtime(bool create = false);
    // The running program's file, as the kernel names it; empty when it
    // cannot be read.
    static std::string executable();
    // The folder of the running program.
    static std::string executableFolder();
    // Makes the folder and its missing parents with mode 0700.
    static bool createFolder(const std::string& path);
};

}  // namespace platform
