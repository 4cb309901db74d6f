/*
 * Converts between a stored file name and its parts: parseFileName takes the name apart and
 * getFileName puts it together again from the stem and the current state. Changing the state and
 * asking for the file name again therefore gives the target name of a rename.
 */
#include "diagnostics/CrashDumpInfo.h"

#include "toolkit/WinToolkit.h"

namespace {

constexpr CrashDumpState kStatesInSuffixOrder[] = {CrashDumpState::Unregistered, CrashDumpState::Pending,
                                                   CrashDumpState::Approved, CrashDumpState::Sent};

bool endsWith(const std::string& text, const std::string& ending) {
    // The size test comes first because the unsigned subtraction would wrap around for a text
    // shorter than the ending.
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

const char* CrashDumpInfo::suffix(CrashDumpState state) {
    switch (state) {
        case CrashDumpState::Unregistered:
            return ".dmp";
        case CrashDumpState::Pending:
            return ".p";
        case CrashDumpState::Approved:
            return ".a";
        case CrashDumpState::Sent:
            return ".s";
        case CrashDumpState::None:
            break;
    }
    return "";
}

void CrashDumpInfo::parseFileName(const std::string& fileName) {
    state_ = CrashDumpState::None;
    for (CrashDumpState state : kStatesInSuffixOrder) {
        if (endsWith(fileName, suffix(state))) {
            state_ = state;
            break;
        }
    }
    const std::string ending = suffix(state_);
    name_ = fileName.substr(0, fileName.size() - ending.size());

    applicationName_.clear();
    timeText_.clear();
    dumpId_.clear();
    // "1700-App-ab12.p" gives time "1700", application "App" and, cut at its last dot, id "ab12".
    // Only the first three parts are read, so the fields themselves must not contain "-".
    const std::vector<std::string> parts = MovaroWinToolkit::SplitString(fileName, "-");
    if (!parts.empty())
        timeText_ = parts[0];
    if (parts.size() >= 2)
        applicationName_ = parts[1];
    if (parts.size() >= 3) {
        const std::string::size_type dot = parts[2].rfind('.');
        dumpId_ = dot == std::string::npos ? parts[2] : parts[2].substr(0, dot);
    }
}

std::string CrashDumpInfo::getFileName() const {
    return name_ + suffix(state_);
}
