/*
 * Starts a configured program as a detached process and later tells whether it still lives. The
 * registry holds what to run and a pid file holds what was started; nothing is kept in memory
 * between calls, so another process can ask as well. configure() must come before start(), which
 * spawns the program and records its pid and start time. start() and query() both judge that
 * record through runningProcess(), which compares it with /proc.
 */
#include "platform/ServiceControl.h"

#include "platform/AtomicFile.h"
#include "platform/ErrorText.h"
#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The service is given this process's environment unchanged.
extern char** environ;

namespace platform {
namespace {

constexpr uint32_t kServiceWin32OwnProcess = 0x10;
constexpr uint32_t kServiceAcceptStop = 0x1;

std::string safeName(const std::string& name) {
    // Both separators are replaced so that the name stays a single file name inside the runtime
    // folder: "a/b" becomes "a_b".
    std::string safe = name;
    std::replace(safe.begin(), safe.end(), '/', '_');
    std::replace(safe.begin(), safe.end(), '\\', '_');
    return safe;
}

// The two numbers of the pid file, in the order in which they are written. Only together do they
// name one process.
struct ProcessRecord {
    pid_t pid = 0;
    unsigned long long startTime = 0;
};

// State and start time (clock ticks after boot) from /proc/<pid>/stat; the
// start time tells the service from a later process that got the same id.
bool processFacts(pid_t pid, char& state, unsigned long long& startTime) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The program's name stands in parentheses and may itself hold spaces or ")", so the fields
    // are counted from the last one. In "12 (a) b) S 1" that leaves "S 1", with the state first.
    std::string::size_type close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // After the name: state is field 3 of the record, the start time field 22.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3)
            state = field.empty() ? '?' : field[0];
        if (index == 22) {
            startTime = std::strtoull(field.c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

bool readPidFile(const std::string& path, ProcessRecord& record) {
    std::ifstream in(path);
    long long pid = 0;
    // The record is filled while reading and means nothing when this returns false. A pid of 0 or
    // below is refused, as waitpid() would take it for a group of processes or any child.
    if (!(in >> pid >> record.startTime) || pid <= 0)
        return false;
    record.pid = static_cast<pid_t>(pid);
    return true;
}

bool writePidFile(const std::string& path, const ProcessRecord& record) {
    return AtomicFile::write(path, std::to_string(record.pid) + " " + std::to_string(record.startTime) + "\n");
}

// The process of the pid file, when it still runs. A child of ours that has
// ended is reaped here, so that it does not linger as a zombie.
bool runningProcess(const std::string& serviceName, ProcessRecord& record) {
    if (!readPidFile(ServiceControl::pidFilePath(serviceName), record))
        return false;
    char state = '?';
    unsigned long long startTime = 0;
    // A differing start time means that the id now belongs to another process, so the service
    // counts as ended.
    if (!processFacts(record.pid, state, startTime) || startTime != record.startTime)
        return false;
    // An ended process keeps its /proc entry until its parent reaps it, so finding the entry is
    // not enough. WNOHANG keeps the call from blocking, and for a process that is not our child it
    // merely fails.
    if (state == 'Z' || state == 'X') {
        int status = 0;
        ::waitpid(record.pid, &status, WNOHANG);
        return false;
    }
    return true;
}

std::vector<std::string> splitLines(const std::string& text) {
    // Undoes the joining in configure(). The final newline adds no entry, but an empty line
    // between others is kept as an empty argument: "a\n\nb\n" gives "a", "" and "b".
    std::vector<std::string> lines;
    std::string::size_type position = 0;
    while (position < text.size()) {
        std::string::size_type end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(position, end - position));
        position = end + 1;
    }
    return lines;
}

class SpawnSetup {
public:
    SpawnSetup() {
        ready_ = ::posix_spawnattr_init(&attributes_) == 0;
        // The call stands to the left of ready_, so that the second object is initialized even
        // when the first one failed.
        ready_ = ::posix_spawn_file_actions_init(&actions_) == 0 && ready_;
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    // A copy would destroy the same spawn objects twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // A service belongs to no terminal and reads nothing from ours.
    int prepare() {
        if (!ready_)
            return ENOMEM;
        // The posix_spawn functions return their error number instead of setting errno, so it is
        // passed up as the result, with 0 for success.
        if (int error = ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID))
            return error;
        return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool ready_ = false;
};

}  // namespace

std::string ServiceControl::configurationKey(const std::string& serviceName) {
    return "SYSTEM\\CurrentControlSet\\Services\\" + serviceName;
}

std::string ServiceControl::pidFilePath(const std::string& serviceName) {
    return KnownFolders::runtime() + "/" + safeName(serviceName) + ".pid";
}

bool ServiceControl::configure(const std::string& serviceName, const std::string& executable,
                               const std::vector<std::string>& arguments) {
    std::string joined;
    // Each argument is ended by a newline, so an argument must not hold one itself; it would come
    // back as two.
    for (const std::string& argument : arguments)
        joined += argument + "\n";
    const std::string key = configurationKey(serviceName);
    return Registry::writeString(Hive::LocalMachine, key, "ImagePath", executable) &&
           Registry::writeString(Hive::LocalMachine, key, "Arguments", joined);
}

bool ServiceControl::start(const std::string& serviceName) {
    const std::string key = configurationKey(serviceName);
    // A missing ImagePath and an empty one are treated alike, as a service that is not configured.
    std::string executable = Registry::readString(Hive::LocalMachine, key, "ImagePath").value_or(std::string());
    if (executable.empty()) {
        setLastError(WinError::ServiceDoesNotExist);
        return false;
    }
    std::vector<std::string> arguments = splitLines(Registry::readString(Hive::LocalMachine, key, "Arguments").value_or(""));

    // Two callers starting at once must not both spawn the service.
    NamedMutex guard("service " + safeName(serviceName));
    // Taken before the check for a running process and needed until the pid file is written: a
    // second caller must find either no process or a complete record.
    if (!guard.lock(std::chrono::seconds(10))) {
        setLastError(WinError::WaitTimeout);
        return false;
    }
    ProcessRecord record;
    if (runningProcess(serviceName, record)) {
        setLastError(WinError::ServiceAlreadyRunning);
        return false;
    }
    // Done before the spawn, so that without a folder for the pid file the start ends while no
    // process exists yet.
    if (KnownFolders::runtime(true).empty()) {
        setLastErrorFromErrno(errno);
        return false;
    }

    std::vector<char*> argv;
    // These pointers lead into executable and arguments, so neither may change before the spawn.
    // By custom the first entry is the program itself, and the list must end with a null pointer.
    argv.push_back(&executable[0]);
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    SpawnSetup setup;
    int error = setup.prepare();
    pid_t pid = 0;
    // posix_spawn() takes the path as it stands; unlike posix_spawnp() it does not search PATH.
    if (error == 0)
        error = ::posix_spawn(&pid, executable.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (error != 0) {
        setLastErrorFromErrno(error);
        return false;
    }
    record.pid = pid;
    // Only the start time is wanted here; the state is read because processFacts() delivers both.
    char state = '?';
    if (!processFacts(pid, state, record.startTime) || !writePidFile(pidFilePath(serviceName), record)) {
        setLastErrorFromErrno(errno);
        return false;
    }
    setLastError(WinError::Success);
    return true;
}

bool ServiceControl::query(const std::string& serviceName, ServiceStatus& status) {
    if (Registry::readString(Hive::LocalMachine, configurationKey(serviceName), "ImagePath").value_or("").empty()) {
        setLastError(WinError::ServiceDoesNotExist);
        return false;
    }
    ProcessRecord record;
    bool running = runningProcess(serviceName, record);
    // Clears whatever the caller's record held, so that the exit codes and other fields not set
    // below read as zero.
    status = ServiceStatus();
    status.serviceType = kServiceWin32OwnProcess;
    // Only these two states are reported; the pending ones are not told apart here.
    status.currentState = running ? ServiceRunning : ServiceStopped;
    status.controlsAccepted = running ? kServiceAcceptStop : 0;
    status.processId = running ? static_cast<uint32_t>(record.pid) : 0;
    return true;
}

}  // namespace platform
