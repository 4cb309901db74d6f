/*
 * Turns environment variables into folder paths, working them out anew on each call. resolve()
 * picks the base folder in the order root, XDG variable, home, and finish() makes it when asked,
 * turning a failure into an empty string. temp() and runtime() follow an order of their own, and
 * runtime() also checks who owns its fallback folder. Callers have to test for an empty result
 * before they append to it.
 */
#include "platform/KnownFolders.h"

#include "platform/Environment.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string homeFolder() {
    std::string value = environmentVariable("HOME");
    return value.empty() ? std::string("/tmp") : value;
}

// MOVARO_ROOT/<subfolder> when the root is set, else the XDG variable, else
// the fallback below the home folder.
std::string resolve(const char* rootSubfolder, const char* xdgVariable, const char* homeFallback) {
    std::string root = environmentVariable("MOVARO_ROOT");
    if (!root.empty())
        return root + "/" + rootSubfolder;
    if (xdgVariable) {
        std::string xdg = environmentVariable(xdgVariable);
        // A relative value is ignored, as the XDG rules ask, and the home fallback is used.
        if (!xdg.empty() && xdg.front() == '/')
            return xdg;
    }
    return homeFolder() + "/" + homeFallback;
}

// Without create the path comes back unchecked and may name a folder that does not exist.
std::string finish(std::string path, bool create) {
    if (create && !KnownFolders::createFolder(path))
        return std::string();
    return path;
}

}  // namespace

bool KnownFolders::createFolder(const std::string& path) {
    if (path.empty())
        return false;
    std::string::size_type position = 0;
    // Makes one prefix per round, parents first: "/a/b" gives "/a", then "/a/b" once find()
    // reports npos. The search starts at position + 1, so a leading slash is never taken as a part
    // of its own.
    while (position != std::string::npos) {
        position = path.find('/', position + 1);
        std::string part = path.substr(0, position);
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above also covers a plain file of that name, so the final path must prove to be a
    // folder. stat follows links, so a link to a folder passes.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string KnownFolders::programData(bool create) {
    return finish(resolve("ProgramData", "XDG_DATA_HOME", ".local/share"), create);
}

// Without MOVARO_ROOT this is the same folder as programData(); only the root keeps the two apart.
std::string KnownFolders::localAppData(bool create) {
    return finish(resolve("LocalAppData", "XDG_DATA_HOME", ".local/share"), create);
}

std::string KnownFolders::config(bool create) {
    return finish(resolve("Config", "XDG_CONFIG_HOME", ".config") + "/MovaroLumbra", create);
}

std::string KnownFolders::music(bool create) {
    return finish(resolve("Music", "XDG_MUSIC_DIR", "Music"), create);
}

std::string KnownFolders::documents(bool create) {
    return finish(resolve("Documents", "XDG_DOCUMENTS_DIR", "Documents"), create);
}

std::string KnownFolders::desktop(bool create) {
    return finish(resolve("Desktop", "XDG_DESKTOP_DIR", "Desktop"), create);
}

std::string KnownFolders::home(bool create) {
    std::string root = environmentVariable("MOVARO_ROOT");
    return finish(root.empty() ? homeFolder() : root + "/Home", create);
}

std::string KnownFolders::temp(bool create) {
    std::string root = environmentVariable("MOVARO_ROOT");
    if (!root.empty())
        return finish(root + "/Temp", create);
    std::string tmp = environmentVariable("TMPDIR");
    return finish(tmp.empty() ? std::string("/tmp") : tmp, create);
}

std::string KnownFolders::cache(bool create) {
    return finish(resolve("Cache", "XDG_CACHE_HOME", ".cache") + "/MovaroLumbra", create);
}

std::string KnownFolders::runtime(bool create) {
    std::string root = environmentVariable("MOVARO_ROOT");
    if (!root.empty())
        return finish(root + "/Run", create);
    std::string xdg = environmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.empty() && xdg.front() == '/')
        return finish(xdg + "/MovaroLumbra", create);
    // A shared temporary folder: the folder is only ours if this user made it
    // and nobody else can write into it.
    std::string path = temp() + "/MovaroLumbra-" + std::to_string(::getuid());
    if (create && !createFolder(path))
        return std::string();
    struct stat info {};
    // Checked after createFolder(), which also accepts a folder that was already there. lstat
    // looks at a link itself, not at its target. The mask 077 refuses any right of group or
    // others: 0700 passes, 0755 does not. A folder that does not exist yet passes when create is
    // off.
    if (::lstat(path.c_str(), &info) == 0 &&
        (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0))
        return std::string();
    return path;
}

std::string KnownFolders::executable() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

std::string KnownFolders::executableFolder() {
    const std::string path = executable();
    if (path.empty())
        return std::string();
    std::string::size_type slash = path.rfind('/');
    // A program directly below the root has its slash at 0, where substr would give an empty
    // string.
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
