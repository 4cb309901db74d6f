#pragma once

#include <cstdint>
#include <string>

// The state of a stored dump: the last extension of its file name.
enum class CrashDumpState : int32_t {
    None = -1,          // a file or folder that is no dump
    Unregistered = 0,   // ".dmp", as the crash handler wrote it
    Pending = 1,        // ".p", waiting for the user's decision
    Approved = 2,       // ".a", to be sent
    Sent = 3,           // ".s"
};

// One entry of the crash-dump store, parsed from its file name
// "<seconds>-<application>-<dump id>.<state>".
class CrashDumpInfo {
public:
    CrashDumpInfo() = default;
    explicit CrashDumpInfo(const std::string& fileName) { parseFileName(fileName); }

    void parseFileName(const std::string& fileName);

    // The file name without the state suffix.
    const std::string& getName() const { return name_; }
    // The name followed by the suffix of the current state.
    std::string getFileName() const;
    const std::string& getApplicationName() const { return applicationName_; }
    const std::string& getTimeText() const { return timeText_; }
    const std::string& getDumpId() const { return dumpId_; }
    CrashDumpState getState() const { return state_; }
    void setState(CrashDumpState state) { state_ = state; }

    // The file suffix of a state; empty for none.
    static const char* suffix(CrashDumpState state);

private:
    std::string name_;
    std::string applicationName_;
    std::string timeText_;
    std::string dumpId_;
    CrashDumpState state_ = CrashDumpState::None;
};
