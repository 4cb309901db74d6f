/*
 * Spawns the program's own executable again, its path placed before the given arguments as
 * argv[0].
 */
#include "platform/ProgramLauncher.h"

#include "platform/KnownFolders.h"

#include <spawn.h>
#include <unistd.h>

namespace platform {

bool ProgramLauncher::startSelf(const std::vector<std::string>& arguments) {
    const std::string path = KnownFolders::executable();
    if (path.empty())
        return false;

    std::vector<std::string> texts;
    texts.push_back(path);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into texts, so texts must stay unchanged until posix_spawn has returned.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace platform
