#include "platform/ProgramLauncher.h"

#include <climits>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace platform {

bool ProgramLauncher::startSelf(const std::vector<std::string>& arguments) {
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';

    std::vector<std::string> texts;
    texts.push_back(path);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace platform
