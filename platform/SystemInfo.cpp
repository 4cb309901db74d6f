/*
 * Answers questions about the computer from uname(), small text files, a device folder tree and
 * the scheduler. Files are read through firstLine() or osReleaseValue(), where a missing file and
 * an empty one both give an empty string, so callers test for empty and move on to their next
 * choice. stableMachineId() chains such choices: a kept file, the machine id, a made id, the host
 * name. Nothing is cached in memory; the file that keep() puts in place is the only state that
 * outlasts a call.
 */
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string trimWhitespace(const std::string& text) {
    std::string::size_type first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone has no first character to cut from; without this return, substr() would
    // be given npos and throw.
    if (first == std::string::npos)
        return std::string();
    std::string::size_type last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first line of a small attribute file, trimmed.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return trimWhitespace(line);
}

// An os-release value, without the quotes it may stand in.
std::string osReleaseValue(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    const std::string prefix = name + "=";
    while (std::getline(in, line)) {
        // The name must start the line, so a search for NAME does not stop at a PRETTY_NAME line.
        // The first match wins.
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = trimWhitespace(line.substr(prefix.size()));
        // Quotes go only as a matching pair. The size test keeps a lone quote, which is its own
        // front and back, from being cut as if it were two.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    // lstat() looks at a link itself, so a link to a folder is not a folder here. This keeps the
    // walk in appendDevices() from running in circles through links that lead back up the tree.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> subfolders(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Some file systems do not fill in d_type and report DT_UNKNOWN; only then is the extra
        // lstat() spent.
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isDirectory(path + "/" + name)))
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir() gives no particular order; sorting makes the device list come out the same for the
    // same tree.
    std::sort(names.begin(), names.end());
    return names;
}

std::string deviceName(const std::string& folder) {
    for (const char* attribute : {"product", "name", "modalias"}) {
        std::string value = firstLine(folder + "/" + attribute);
        if (!value.empty())
            return value;
    }
    return "Unknown Device";
}

// 128 random bits as a machine id shows them.
std::string madeId() {
    unsigned char bytes[16];
    // A short or failed read gives no id at all rather than one that is partly zeros.
    if (::getrandom(bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes)))
        return std::string();
    std::string digits;
    char pair[3];
    for (const unsigned char byte : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        digits += pair;
    }
    // 16 bytes make 32 digits, cut at 8, 12, 16 and 20, which gives 36 characters with the four
    // hyphens.
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20);
}

// Puts the id in place unless a file is there already: written whole beside
// it first, then linked in, which fails when another process was first.
// False when neither is there afterwards.
bool keep(const std::string& path, const std::string& id) {
    // Without a slash find_last_of() returns npos, and npos + 1 wraps to 0: the folder is then
    // empty and none is made.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    // The temporary file stands in the same folder because a hard link cannot cross file systems.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    const std::string line = id + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    ::fchmod(fd, 0644);
    ::close(fd);
    // link() never replaces an existing file, so EEXIST means that another process has put its id
    // there, which counts as success. The caller must read the file again to learn whose id it
    // holds.
    const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return linked;
}

void appendDevices(const std::string& folder, std::string& out) {
    for (const std::string& name : subfolders(folder)) {
        std::string child = folder + "/" + name;
        // The entries are tested with lstat(), so a "subsystem" link counts even when its target
        // cannot be reached.
        if (exists(child + "/uevent") && exists(child + "/subsystem"))
            out += deviceName(child) + "\r\n";
        appendDevices(child, out);
    }
}

}  // namespace

bool SystemInfo::kernelVersion(KernelVersion& version) {
    struct utsname names {};
    if (::uname(&names) != 0)
        return false;
    version = KernelVersion();
    version.release = names.release;
    version.machine = names.machine;
    // Numbers that the text lacks stay 0: "6.1.0-18-amd64" gives 6, 1 and 0, while "6.1-custom"
    // stops after 6 and 1 and leaves the patch at 0.
    std::sscanf(names.release, "%d.%d.%d", &version.major, &version.minor, &version.patch);
    for (const char* wide : {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64", "loongarch64"})
        if (version.machine == wide)
            version.is64Bit = true;
    return true;
}

std::string SystemInfo::distributionName(const std::string& osReleasePath) {
    std::string name = osReleaseValue(osReleasePath, "PRETTY_NAME");
    return name.empty() ? osReleaseValue(osReleasePath, "NAME") : name;
}

std::string SystemInfo::machineId(const std::string& path) {
    std::string id = firstLine(path);
    // Only exactly 32 hexadecimal digits are grouped, so an id that already has its hyphens (36
    // characters) passes through unchanged.
    bool hexadecimal = id.size() == 32;
    for (char c : id)
        hexadecimal = hexadecimal && std::isxdigit(static_cast<unsigned char>(c));
    if (!hexadecimal)
        return id;
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
           id.substr(20);
}

std::string SystemInfo::stableMachineId(const std::string& keptPath, const std::string& machineIdPath) {
    const std::string kept = keptPath.empty() ? std::string() : firstLine(keptPath);
    if (!kept.empty())
        return kept;
    const std::string id = machineId(machineIdPath);
    // Kept apart from id, because the fallback below may return the machine id but not an id that
    // was just made.
    const std::string first = id.empty() ? madeId() : id;
    if (!keptPath.empty() && !first.empty() && keep(keptPath, first)) {
        // Another process may have kept its own first.
        const std::string winner = firstLine(keptPath);
        if (!winner.empty())
            return winner;
    }
    // Nowhere to keep it: the machine id at least stays while its file does;
    // an id made now would be another at the next start.
    if (!id.empty())
        return id;
    // One byte less than the buffer is offered, so a name that fills it still ends in the zero set
    // here.
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0)
        return std::string();
    return trimWhitespace(host);
}

std::string SystemInfo::deviceTree(const std::string& root) {
    std::string out;
    appendDevices(root, out);
    return out;
}

unsigned SystemInfo::processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's processor mask is larger than cpu_set_t; the count of the
    // hardware then stands in. That count may be 0 when unknown, hence the lower bound of 1.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace platform
