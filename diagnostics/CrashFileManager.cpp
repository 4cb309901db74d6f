/*
 * Keeps a folder of crash dumps whose state is part of the file name, with their logs,
 * descriptions and archives in subfolders. Registering moves a raw dump in under a Pending name, a
 * state change is a rename, and a deletion removes the side files before the dump. State queries
 * read dumps_, a list that reload parses from the folder, so it has to be fresh before they are
 * used. listLock_ guards that list and indexLock_ the index of diagnostics archives, which a
 * generator builds and reports through callbacks.
 */
#include "diagnostics/CrashFileManager.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/thread/lock_types.hpp>

#include "diagnostics/ICrashDiagnosticLogsGenerator.h"
#include "diagnostics/ICrashFileIO.h"
#include "diagnostics/ICrashLogsGenerator.h"
#include "diagnostics/IFileArchiver.h"
#include "settings/Settings.h"

namespace {

using ReadLock = boost::shared_lock<boost::shared_mutex>;
using WriteLock = boost::unique_lock<boost::shared_mutex>;

// States in which the newest dump should have a diagnostics archive; generateMissingDiagnostics
// checks each of them.
constexpr CrashDumpState kRecentStates[] = {CrashDumpState::Unregistered, CrashDumpState::Pending,
                                            CrashDumpState::Approved};

}  // namespace

std::string CrashFileManager::resolveStoreFolder(const std::string& configuredFolder) {
    return configuredFolder.empty() ? Settings::instance().getMinidumpsPath() : configuredFolder;
}

// rawDumpFolder_ is initialized from storeFolder_, so the class must declare storeFolder_ first:
// members are initialized in order of declaration.
CrashFileManager::CrashFileManager(const std::string& applicationName, const std::string& storeFolder,
                                   ICrashFileIO* fileIO, ICrashLogsGenerator* logsGenerator, IFileArchiver* archiver)
    : fileIO_(fileIO),
      logsGenerator_(logsGenerator),
      archiver_(archiver),
      storeFolder_(resolveStoreFolder(storeFolder)),
      rawDumpFolder_(storeFolder_),
      applicationName_(applicationName) {}

CrashFileManager::~CrashFileManager() {
    // Takes back the callbacks that capture this, so the generator cannot call into a destroyed
    // manager.
    setDiagnosticLogsGenerator(nullptr, std::function<void()>());
}

// A negative kept switches the pruning of Sent dumps off; step caps how many deletions one pruning
// attempts.
void CrashFileManager::setSentDumpLimits(int32_t kept, int32_t step) {
    sentDumpsKept_ = kept;
    pruneStep_ = step;
}

void CrashFileManager::setDiagnosticLogsGenerator(ICrashDiagnosticLogsGenerator* generator,
                                                  std::function<void()> finished) {
    // A generator that comes with a finished callback gets this manager's handlers. A null
    // generator clears the handlers of the previous one, which must happen before its pointer is
    // overwritten below.
    if (generator && finished) {
        generator->setSuccessCallback([this](const std::string& path) { onDiagnosticsGenerated(path); });
        generator->setFailureCallback([this] { onDiagnosticsFailed(); });
    } else if (!generator && diagnosticsGenerator_) {
        diagnosticsGenerator_->setSuccessCallback(ICrashDiagnosticLogsGenerator::SuccessCallback());
        diagnosticsGenerator_->setFailureCallback(ICrashDiagnosticLogsGenerator::FailureCallback());
    }
    diagnosticsGenerator_ = generator;
    diagnosticsFinished_ = std::move(finished);
}

// Without a store folder the path stays empty; joining would give "/name", a path in the file
// system's root.
std::string CrashFileManager::inStore(const std::string& name) const {
    return storeFolder_.empty() ? std::string() : fileIO_->joinPath(storeFolder_, name);
}

std::string CrashFileManager::inStore(const std::string& folder, const std::string& name) const {
    return storeFolder_.empty() ? std::string() : fileIO_->joinPath(fileIO_->joinPath(storeFolder_, folder), name);
}

// Listing

void CrashFileManager::reload() {
    std::vector<std::string> names;
    // When the folder cannot be listed, the previous list stays in use.
    if (storeFolder_.empty() || !fileIO_->listFolder(storeFolder_, &names))
        return;
    std::vector<CrashDumpInfo> parsed;
    parsed.reserve(names.size());
    // Side folders are parsed as well; their names carry no dump suffix, so they get the state
    // None and the queries for real states pass over them.
    for (const std::string& name : names)
        parsed.emplace_back(name);
    // Locked only for the swap: readers are not held up while the folder is listed and parsed.
    WriteLock lock(listLock_);
    dumps_ = std::move(parsed);
}

// Reloads before counting, so the find and dumpsInState calls that follow a count see the same
// fresh list.
int CrashFileManager::countDumps(CrashDumpState state) {
    reload();
    ReadLock lock(listLock_);
    return static_cast<int>(std::count_if(dumps_.begin(), dumps_.end(),
                                          [state](const CrashDumpInfo& info) { return info.getState() == state; }));
}

// Searches the list as it stands, without a reload. Names begin with their time in seconds, so in
// a listing sorted by name the first match is the oldest. The caller gets a copy, which a later
// reload cannot invalidate.
bool CrashFileManager::findFirstDump(CrashDumpState state, CrashDumpInfo& info) {
    ReadLock lock(listLock_);
    auto found = std::find_if(dumps_.begin(), dumps_.end(),
                              [state](const CrashDumpInfo& entry) { return entry.getState() == state; });
    if (found == dumps_.end())
        return false;
    info = *found;
    return true;
}

// Searches from the back, which in a listing sorted by name gives the newest match.
bool CrashFileManager::findLastDump(CrashDumpState state, CrashDumpInfo& info) {
    ReadLock lock(listLock_);
    auto found = std::find_if(dumps_.rbegin(), dumps_.rend(),
                              [state](const CrashDumpInfo& entry) { return entry.getState() == state; });
    if (found == dumps_.rend())
        return false;
    info = *found;
    return true;
}

// Returns copies and releases the lock, so callers can change states while they loop; setDumpState
// takes the same lock for writing and would block under a held read lock.
std::vector<CrashDumpInfo> CrashFileManager::dumpsInState(CrashDumpState state) {
    ReadLock lock(listLock_);
    std::vector<CrashDumpInfo> copy;
    std::copy_if(dumps_.begin(), dumps_.end(), std::back_inserter(copy),
                 [state](const CrashDumpInfo& info) { return info.getState() == state; });
    return copy;
}

// Registration

bool CrashFileManager::registerDump(const std::string& dumpFolder, const std::string& dumpId,
                                    const std::string& applicationName, CrashDumpInfo* info) {
    const std::string rawFileName = dumpId + CrashDumpInfo::suffix(CrashDumpState::Unregistered);
    const std::string application = applicationName.empty() ? UndefinedApplicationName : applicationName;
    // "-" separates the parts of a stored name, so it is removed from the id: "1a-2b" registered
    // for App at second 1700 becomes "1700-App-1a2b.p".
    std::string id = dumpId;
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    const std::string newName =
        currentTimeString() + "-" + application + "-" + id + CrashDumpInfo::suffix(CrashDumpState::Pending);
    // Filled in before the move, so it holds the intended name even when the move fails.
    if (info)
        info->parseFileName(newName);
    const std::string target = inStore(newName);
    const bool moved = fileIO_->moveFile(fileIO_->joinPath(dumpFolder, rawFileName), target);
    if (moved)
        fileIO_->restrictToOwner(target);
    return moved;
}

// The dump is moved first because the logs and the description are filed under its new name. If
// the logs fail, the description is not written and the result is false, though the dump is
// already in the store.
bool CrashFileManager::addCrashDump(const std::string& dumpFolder, const std::string& dumpId,
                                    const std::string& exceptionText) {
    CrashDumpInfo info;
    if (!registerDump(dumpFolder, dumpId, applicationName_, &info))
        return false;
    if (info.getFileName().empty())
        return true;
    return generateCrashLogs(info) && writeDescription(info, exceptionText);
}

// Registers raw dumps older than staleAgeSeconds_ under the undefined application name. The result
// counts attempts, not successes, so maximum bounds the work of one call even when moves fail.
int CrashFileManager::registerStaleDumps(int maximum) {
    reload();
    const std::vector<CrashDumpInfo> raw = dumpsInState(CrashDumpState::Unregistered);
    const boost::posix_time::ptime now = boost::posix_time::second_clock::universal_time();
    int attempts = 0;
    for (const CrashDumpInfo& entry : raw) {
        if (attempts >= maximum)
            break;
        boost::posix_time::ptime created;
        // A dump whose time cannot be read is passed over and does not use up an attempt.
        if (!fileIO_->getFileTime(getDumpFilePath(entry), &created))
            continue;
        // Both times are UTC, so the difference is the real age; exactly staleAgeSeconds_ is not
        // yet stale.
        if ((now - created).total_seconds() > staleAgeSeconds_) {
            // getName leaves out the raw suffix, which registerDump appends again to find the
            // file.
            registerDump(rawDumpFolder_, entry.getName(), UndefinedApplicationName, nullptr);
            ++attempts;
        }
    }
    return attempts;
}

// State changes

bool CrashFileManager::setDumpState(CrashDumpInfo& info, CrashDumpState newState) {
    // A dump that already has the new state gives false, not a silent success.
    if (storeFolder_.empty() || info.getState() == CrashDumpState::None || info.getState() == newState)
        return false;
    const std::string oldFileName = info.getFileName();
    const CrashDumpState oldState = info.getState();
    // getFileName derives the new name from the state, so the state changes before the rename and
    // is put back if that fails.
    info.setState(newState);
    if (!fileIO_->renameInFolder(storeFolder_, oldFileName, info.getFileName())) {
        info.setState(oldState);
        return false;
    }
    // The rename is done outside the lock. The matching list entry is updated here so that later
    // searches see the new state without a reload.
    WriteLock lock(listLock_);
    for (CrashDumpInfo& entry : dumps_) {
        if (entry.getFileName() == oldFileName)
            entry.setState(newState);
    }
    return true;
}

// Stops at the first failure, and dumps changed before it keep their new state. Having no dump in
// the from state counts as success.
bool CrashFileManager::changeDumpsState(CrashDumpState from, CrashDumpState to) {
    reload();
    for (CrashDumpInfo& info : dumpsInState(from)) {
        if (!setDumpState(info, to))
            return false;
    }
    return true;
}

// Pruning runs whether or not the rename worked, but only the rename decides the result. It also
// reloads the list, which the upload loop relies on to find its next dump.
bool CrashFileManager::markDumpSent(CrashDumpInfo& info) {
    const bool marked = setDumpState(info, CrashDumpState::Sent);
    pruneSentDumps();
    return marked;
}

// Deletion

bool CrashFileManager::deleteDump(const CrashDumpInfo& info) {
    const std::string dumpPath = getDumpFilePath(info);
    boost::posix_time::ptime created;
    // findDiagnosticArchive gives a dump the first archive made at or after it, so archives made
    // before this dump cannot serve it or a newer one. Without a readable file time there is
    // nothing to compare and the step counts as done.
    const bool diagnosticsDeleted =
        !fileIO_->getFileTime(dumpPath, &created) || deleteDiagnosticArchivesBefore(created);
    // Each result goes into its own variable; chaining the calls with && would skip the remaining
    // side files after one failure.
    const bool logsDeleted = deleteCrashLogs(info);
    const bool archiveDeleted = deleteCrashArchive(info);
    const bool descriptionDeleted = deleteDescription(info);
    // A dump whose side files remain keeps its file, so that a later
    // deletion tries again.
    if (!(diagnosticsDeleted && logsDeleted && archiveDeleted && descriptionDeleted))
        return false;
    return fileIO_->deleteFile(dumpPath);
}

bool CrashFileManager::deleteDumps(CrashDumpState state) {
    reload();
    bool all = true;
    // The call stands to the left of &&, so a failure does not keep the remaining dumps from being
    // deleted.
    for (const CrashDumpInfo& info : dumpsInState(state))
        all = deleteDump(info) && all;
    return all;
}

std::vector<CrashDumpInfo> CrashFileManager::sortedNewestFirst(const std::vector<CrashDumpInfo>& dumps) {
    // Each file time is read once, before sorting, so the comparison works on fixed values and
    // does not touch the disk.
    std::vector<std::pair<std::optional<boost::posix_time::ptime>, CrashDumpInfo>> timed;
    for (const CrashDumpInfo& info : dumps) {
        boost::posix_time::ptime created;
        timed.emplace_back(fileIO_->getFileTime(getDumpFilePath(info), &created)
                               ? std::optional<boost::posix_time::ptime>(created)
                               : std::nullopt,
                           info);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        // Dumps without a readable time sort to the front, so limitDumpCount, which deletes from
        // the back, reaches them last. Two of them compare as equal, which the sort's ordering
        // rules demand.
        if (!a.first || !b.first)
            return !a.first && b.first;
        return *a.first > *b.first;
    });
    std::vector<CrashDumpInfo> sorted;
    for (auto& entry : timed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

// Limits Unregistered and Pending dumps together: with 3 and 4 of them and a maximum of 5, the two
// oldest are deleted. Approved and Sent dumps are not counted.
int CrashFileManager::limitDumpCount(int maximum) {
    const int count = countDumps(CrashDumpState::Unregistered) + countDumps(CrashDumpState::Pending);
    if (count <= maximum)
        return 0;
    std::vector<CrashDumpInfo> candidates = dumpsInState(CrashDumpState::Unregistered);
    const std::vector<CrashDumpInfo> pending = dumpsInState(CrashDumpState::Pending);
    candidates.insert(candidates.end(), pending.begin(), pending.end());
    candidates = sortedNewestFirst(candidates);
    int deleted = 0;
    // The candidate is dropped from the list even if its deletion failed, so the loop ends; the
    // result counts only real deletions.
    while (static_cast<int>(candidates.size()) > maximum) {
        if (deleteDump(candidates.back()))
            ++deleted;
        candidates.pop_back();
    }
    return deleted;
}

void CrashFileManager::pruneSentDumps() {
    // Counted before the limit is tested because the count also reloads the list, which callers
    // need even with pruning switched off.
    const int sent = countDumps(CrashDumpState::Sent);
    if (sentDumpsKept_ < 0)
        return;
    // With 25 sent, 20 kept and a step of 3, the smaller of 3 and 5 gives 3 rounds. At or below
    // the limit the value is zero or negative and no round runs.
    const int64_t rounds = std::min<int64_t>(pruneStep_, static_cast<int64_t>(sent) - sentDumpsKept_);
    for (int64_t round = 0; round < rounds; ++round) {
        CrashDumpInfo oldest;
        if (findFirstDump(CrashDumpState::Sent, oldest))
            deleteDump(oldest);
        // The next round must not find the dump just deleted. One that could not be deleted is
        // tried again, and the fixed number of rounds keeps that finite.
        reload();
    }
}

// Side files and reports

bool CrashFileManager::generateCrashLogs(const CrashDumpInfo& info) {
    // createFolder may make only one level, so the parent comes first and the dump's own folder
    // after it.
    const bool logsFolder = fileIO_->createFolder(inStore(LogsFolderName));
    const std::string target = getLogsFolderPath(info.getName());
    const bool dumpFolder = fileIO_->createFolder(target);
    return logsFolder && dumpFolder && logsGenerator_->generateLogs(target);
}

// The result of createFolder is not needed: without the folder the write fails and reports it.
bool CrashFileManager::writeDescription(const CrashDumpInfo& info, const std::string& text) {
    fileIO_->createFolder(inStore(DescriptionFolderName));
    return fileIO_->writeFile(inStore(DescriptionFolderName, info.getName()), text);
}

std::string CrashFileManager::readDescription(const CrashDumpInfo& info) {
    std::string text;
    return fileIO_->readFile(inStore(DescriptionFolderName, info.getName()), &text) ? text
                                                                                   : std::string(UnknownDescription);
}

// A missing description counts as deleted, so a repeated deletion of the same dump can still
// succeed.
bool CrashFileManager::deleteDescription(const CrashDumpInfo& info) {
    const std::string path = inStore(DescriptionFolderName, info.getName());
    return !fileIO_->fileExists(path) || fileIO_->deleteFile(path);
}

// Builds the archive once and reuses it afterwards. It is made from a copy with the raw suffix, so
// the file added does not carry the state of the moment; the copy stays until deleteCrashArchive.
bool CrashFileManager::makeCrashArchive(const CrashDumpInfo& info) {
    const std::string archivePath = getCrashArchivePath(info);
    if (fileIO_->fileExists(archivePath))
        return true;
    const std::string dumpPath = getDumpFilePath(info);
    if (!fileIO_->fileExists(dumpPath) || !fileIO_->createFolder(inStore(DumpsFolderName)))
        return false;
    const std::string copyPath = getDumpCopyPath(info);
    if (!fileIO_->copyFile(dumpPath, copyPath))
        return false;
    std::unique_ptr<IFileArchiver> archive = archiver_->create(archivePath);
    if (!archive)
        return false;
    const bool added = archive->addFile(copyPath);
    // Closed even when adding failed, and both results count.
    const bool closed = archive->close();
    return added && closed;
}

std::string CrashFileManager::readCrashArchive(const CrashDumpInfo& info) {
    return makeCrashArchive(info) ? readFileBytes(getCrashArchivePath(info)) : std::string();
}

bool CrashFileManager::deleteCrashArchive(const CrashDumpInfo& info) {
    bool all = true;
    for (const std::string& path : {getDumpCopyPath(info), getCrashArchivePath(info)}) {
        if (fileIO_->fileExists(path))
            all = fileIO_->deleteFile(path) && all;
    }
    return all;
}

// The first read packs the logs folder into an archive beside it and then removes the folder;
// later reads use the archive. An empty result means there is nothing to send.
std::string CrashFileManager::readCrashLogsArchive(const CrashDumpInfo& info) {
    const std::string folder = getLogsFolderPath(info.getName());
    const std::string archivePath = folder + "." + archiver_->getExtension();
    if (!fileIO_->fileExists(archivePath) && fileIO_->fileExists(folder)) {
        std::unique_ptr<IFileArchiver> archive = archiver_->create(archivePath);
        if (!archive)
            return std::string();
        const bool added = archive->addFolder(folder);
        const bool closed = archive->close();
        if (!added || !closed)
            return std::string();
    }
    if (!fileIO_->fileExists(archivePath))
        return std::string();
    if (fileIO_->fileExists(folder))
        fileIO_->removeFolder(folder);
    return readFileBytes(archivePath);
}

// Handles both forms, folder and archive, because the logs may or may not have been packed yet.
bool CrashFileManager::deleteCrashLogs(const CrashDumpInfo& info) {
    const std::string folder = getLogsFolderPath(info.getName());
    const std::string archivePath = folder + "." + archiver_->getExtension();
    bool all = true;
    if (fileIO_->fileExists(folder))
        all = fileIO_->removeFolder(folder);
    if (fileIO_->fileExists(archivePath))
        all = fileIO_->deleteFile(archivePath) && all;
    return all;
}

// Looks only in the index, so an archive is found once refreshDiagnosticIndex has seen it.
std::string CrashFileManager::readDiagnosticArchive(const CrashDumpInfo& info) {
    std::string name;
    return findDiagnosticArchive(info, name) ? readFileBytes(getDiagnosticArchivePath(name)) : std::string();
}

// Fills crashInfo in each case: a missing name becomes the undefined one, an unreadable file time
// the current UTC time. False tells that at least one of these replacements was used.
bool CrashFileManager::getCrashInfo(const CrashDumpInfo& info, CrashInfo& crashInfo) {
    crashInfo.applicationName =
        info.getApplicationName().empty() ? UndefinedApplicationName : info.getApplicationName();
    const bool timeRead = fileIO_->getFileTime(getDumpFilePath(info), &crashInfo.crashTime);
    if (!timeRead)
        crashInfo.crashTime = boost::posix_time::second_clock::universal_time();
    return timeRead && !info.getApplicationName().empty();
}

// An unreadable file and an empty one look the same to the caller.
std::string CrashFileManager::readFileBytes(const std::string& path) {
    std::string bytes;
    return fileIO_->readFile(path, &bytes) ? bytes : std::string();
}

// Diagnostics archives

void CrashFileManager::refreshDiagnosticIndex() {
    // Held for the whole rebuild, so searches wait for the new index instead of using the old one.
    // If the folder cannot be listed, the old index stays.
    WriteLock lock(indexLock_);
    std::vector<std::string> names;
    if (storeFolder_.empty() || !fileIO_->listFolder(inStore(DiagnosticFolderName), &names))
        return;
    std::map<boost::posix_time::ptime, std::string> index;
    for (const std::string& name : names) {
        boost::posix_time::ptime created;
        // Keyed by creation time; of two archives with the same time the first one listed is kept.
        if (fileIO_->getFileTime(getDiagnosticArchivePath(name), &created))
            index.emplace(created, name);
    }
    diagnosticIndex_ = std::move(index);
}

bool CrashFileManager::findDiagnosticArchive(const CrashDumpInfo& info, std::string& name) {
    ReadLock lock(indexLock_);
    boost::posix_time::ptime created;
    if (!fileIO_->getFileTime(getDumpFilePath(info), &created))
        return false;
    // Takes the first archive made at or after the dump: for a dump at 100 and archives at 90, 120
    // and 200 that is the one at 120.
    auto found = diagnosticIndex_.lower_bound(created);
    if (found == diagnosticIndex_.end())
        return false;
    name = found->second;
    return true;
}

// A shared lock is enough because only files are removed. Their index entries remain until the
// next refresh, which is why each file is tested before it is deleted.
bool CrashFileManager::deleteDiagnosticArchivesBefore(const boost::posix_time::ptime& time) {
    ReadLock lock(indexLock_);
    bool all = true;
    for (auto entry = diagnosticIndex_.begin(); entry != diagnosticIndex_.end() && entry->first < time; ++entry) {
        const std::string path = getDiagnosticArchivePath(entry->second);
        if (fileIO_->fileExists(path))
            all = fileIO_->deleteFile(path) && all;
    }
    return all;
}

// True means a job was started and the finished callback will report its end; on false the caller
// must not wait for one.
bool CrashFileManager::generateMissingDiagnostics() {
    reload();
    refreshDiagnosticIndex();
    bool anyDump = false;
    bool lacking = false;
    for (CrashDumpState state : kRecentStates) {
        CrashDumpInfo newest;
        if (!findLastDump(state, newest))
            continue;
        anyDump = true;
        std::string name;
        if (!findDiagnosticArchive(newest, name))
            lacking = true;
    }
    // One job covers all lacking states, since its archive is newer than each of the dumps
    // checked.
    if (lacking) {
        return diagnosticsGenerator_ && fileIO_->createFolder(inStore(DiagnosticFolderName)) &&
               diagnosticsGenerator_->generate(getDiagnosticArchivePath(currentTimeString()));
    }
    // With no dump left in the recent states the diagnostics folder is removed as a whole.
    if (!anyDump)
        fileIO_->removeFolder(inStore(DiagnosticFolderName));
    return false;
}

void CrashFileManager::onDiagnosticsGenerated(const std::string&) {
    // Refreshed before the notification, because the finished callback may release a worker that
    // searches the index at once.
    refreshDiagnosticIndex();
    if (diagnosticsFinished_)
        diagnosticsFinished_();
}

// A failure is reported like a success, so a waiting sender goes on without the archive.
void CrashFileManager::onDiagnosticsFailed() {
    if (diagnosticsFinished_)
        diagnosticsFinished_();
}

// Paths

std::string CrashFileManager::getDumpFilePath(const CrashDumpInfo& info) const {
    // Contains the state suffix, so the path changes with the state and must be asked for again
    // after setDumpState.
    return inStore(info.getFileName());
}

// Built from the name without its state suffix, so the logs stay reachable when the dump changes
// state.
std::string CrashFileManager::getLogsFolderPath(const std::string& name) const {
    return inStore(LogsFolderName, name);
}

std::string CrashFileManager::getDiagnosticArchivePath(const std::string& name) const {
    return inStore(DiagnosticFolderName, name);
}

std::string CrashFileManager::getCrashArchivePath(const CrashDumpInfo& info) const {
    return inStore(DumpsFolderName, info.getName() + "." + archiver_->getExtension());
}

std::string CrashFileManager::getDumpCopyPath(const CrashDumpInfo& info) const {
    return inStore(DumpsFolderName, info.getName() + CrashDumpInfo::suffix(CrashDumpState::Unregistered));
}

// Seconds since 1970. Values of equal length sort as text in order of time, and they keep ten
// digits until the year 2286.
std::string CrashFileManager::currentTimeString() {
    return std::to_string(static_cast<long long>(::time(nullptr)));
}
