#include "tests/support/AudioFixtures.h"

#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern char** environ;

namespace audiofixtures {

namespace {

// Starts the program with stdout collected into output (or discarded when
// there is none) and stderr discarded; returns the exit code, or -1.
int spawnAndWait(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int pipeFds[2] = {-1, -1};
    if (output) {
        if (::pipe(pipeFds) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(pipeFds[1]);
        if (spawned == 0) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0)
                output->append(buffer, static_cast<size_t>(n));
        }
        ::close(pipeFds[0]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

bool have(const std::string& program) {
    return !testsupport::findProgram(program).empty();
}

int run(const std::vector<std::string>& argv) {
    return spawnAndWait(argv, nullptr);
}

std::string capture(const std::vector<std::string>& argv) {
    std::string output;
    if (spawnAndWait(argv, &output) != 0)
        return std::string();
    return output;
}

std::string ffmpeg(const std::string& name, const std::vector<std::string>& args) {
    std::string path = testsupport::rootPath(name);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    return run(argv) == 0 ? path : std::string();
}

std::string tone(const std::string& name, double seconds, const std::vector<std::string>& codecArgs) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "sine=f=440:sample_rate=44100:d=" + std::to_string(seconds), "-ac", "2"};
    args.insert(args.end(), codecArgs.begin(), codecArgs.end());
    return ffmpeg(name, args);
}

std::string decodeWithFfmpeg(const std::string& path) {
    return capture({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", path, "-f", "s16le", "-ac", "2",
                    "-ar", "44100", "-"});
}

double probeDuration(const std::string& path) {
    std::string text = capture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                "default=noprint_wrappers=1:nokey=1", path});
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        return -1;
    }
}

std::string wavWithTag(const std::string& name, uint16_t tag, uint32_t dataBytes, uint16_t channels,
                       uint32_t sampleRate) {
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); };
    const uint16_t blockAlign = uint16_t(channels * 2);
    std::string path = testsupport::rootPath(name);
    testsupport::writeFile(path, "RIFF" + u32(36 + dataBytes) + "WAVE" + "fmt " + u32(16) + u16(tag) + u16(channels) +
                                     u32(sampleRate) + u32(uint32_t(uint64_t(sampleRate) * blockAlign)) +
                                     u16(blockAlign) + u16(16) + "data" + u32(dataBytes) +
                                     std::string(dataBytes, '\0'));
    return path;
}

std::string junk(const std::string& name, size_t bytes) {
    std::string content;
    unsigned seed = 7;
    for (size_t i = 0; i < bytes; ++i)
        content.push_back(char(rand_r(&seed) & 0xFF));
    std::string path = testsupport::rootPath(name);
    testsupport::writeFile(path, content);
    return path;
}

std::string md5sum(const std::string& path) {
    std::string output = capture({"md5sum", "-b", path});
    std::string digest = output.substr(0, std::min<size_t>(32, output.size()));
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return digest;
}

}  // namespace audiofixtures
