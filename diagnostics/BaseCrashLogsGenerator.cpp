/*
 * Picks log files by the sort order of their names and copies the last ones to another folder.
 * selectFiles lists, sorts and cuts; copyNewestFiles walks its result. Both reach the disk through
 * the file access given to the constructor.
 */
#include "diagnostics/BaseCrashLogsGenerator.h"

#include <algorithm>

#include "diagnostics/ICrashFileIO.h"

BaseCrashLogsGenerator::BaseCrashLogsGenerator(ICrashFileIO* fileIO) : fileIO_(fileIO) {}

std::vector<std::string> BaseCrashLogsGenerator::selectFiles(const std::string& folder, std::size_t maximum,
                                                             bool fromFront) {
    std::vector<std::string> names;
    if (!fileIO_->listFolder(folder, &names))
        return {};
    std::sort(names.begin(), names.end());
    // Clamped to the listing's size so the iterator arithmetic below stays in range: one name and
    // a maximum of 2 give one name.
    const std::size_t count = std::min(maximum, names.size());
    std::vector<std::string> taken = fromFront ? std::vector<std::string>(names.begin(), names.begin() + count)
                                               : std::vector<std::string>(names.end() - count, names.end());
    return taken;
}

bool BaseCrashLogsGenerator::copyNewestFiles(const std::string& sourceFolder, const std::string& targetFolder) {
    // Order is by bytes, so "log.9" sorts after "log.10". An empty or unreadable folder yields no
    // names and the result is true.
    for (const std::string& name : selectFiles(sourceFolder, 2, false)) {
        const std::string copy = fileIO_->joinPath(targetFolder, name);
        if (!fileIO_->copyFile(fileIO_->joinPath(sourceFolder, name), copy) || !fileIO_->restrictToOwner(copy))
            return false;
    }
    return true;
}
