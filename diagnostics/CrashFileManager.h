#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "diagnostics/CrashDumpInfo.h"

class ICrashFileIO;
class ICrashLogsGenerator;
class ICrashDiagnosticLogsGenerator;
class IFileArchiver;

// What the upload tells the service about a crash.
struct CrashInfo {
    std::string applicationName;
    // UTC, microsecond resolution.
    boost::posix_time::ptime crashTime;
};

// Keeps crash reports on disk from the crash until they are delivered or
// discarded. A report is one dump file in the store folder, whose last
// extension is its state (a state change is a rename), plus side files:
//
//   store/D.dmp                       raw dump as the crash handler wrote it
//   store/S-A-I.p|.a|.s               registered dump (seconds, application, id)
//   store/logs/N/, store/logs/N.zip   copies of the recent log files
//   store/description/N               the exception text
//   store/dumps/N.dmp, N.zip          the dump copied and zipped for upload
//   store/diagnostic/T.zip            diagnostics archives by request time
//
// The list in memory only caches the folder: every counting, changing and
// deleting operation rescans it first. Failures are reported by results only;
// nothing is logged. All file work goes through ICrashFileIO.
class CrashFileManager {
public:
    // An empty store folder stands for the default one, so that the store
    // never works on the root of the file system.
    CrashFileManager(const std::string& applicationName, const std::string& storeFolder, ICrashFileIO* fileIO,
                     ICrashLogsGenerator* logsGenerator, IFileArchiver* archiver);
    ~CrashFileManager();
    CrashFileManager(const CrashFileManager&) = delete;
    CrashFileManager& operator=(const CrashFileManager&) = delete;

    // The folder a store made with this setting works in (the crash handler
    // writes its raw dumps there too).
    static std::string resolveStoreFolder(const std::string& configuredFolder);

    // Sent dumps to keep (negative: keep all) and the most deleted per pruning.
    void setSentDumpLimits(int32_t kept, int32_t step);
    // Wires the generator's callbacks to this store, or unwires the previous
    // generator when none is given; finished runs after each archive or failure.
    void setDiagnosticLogsGenerator(ICrashDiagnosticLogsGenerator* generator, std::function<void()> finished);

    // Listing.
    void reload();
    int countDumps(CrashDumpState state);
    bool findFirstDump(CrashDumpState state, CrashDumpInfo& info);
    bool findLastDump(CrashDumpState state, CrashDumpInfo& info);

    // Registration.
    bool registerDump(const std::string& dumpFolder, const std::string& dumpId, const std::string& applicationName,
                      CrashDumpInfo* info);
    // The crash handler's entry point: registers the dump, copies the logs and
    // keeps the exception text.
    bool addCrashDump(const std::string& dumpFolder, const std::string& dumpId, const std::string& exceptionText);
    // Registers raw dumps older than the stale age; the number of attempts.
    int registerStaleDumps(int maximum);

    // State changes.
    bool setDumpState(CrashDumpInfo& info, CrashDumpState newState);
    bool changeDumpsState(CrashDumpState from, CrashDumpState to);
    bool markDumpSent(CrashDumpInfo& info);

    // Deletion, always with the side files.
    bool deleteDump(const CrashDumpInfo& info);
    bool deleteDumps(CrashDumpState state);
    // Deletes the oldest Unregistered and Pending dumps beyond the maximum;
    // the number deleted.
    int limitDumpCount(int maximum);
    void pruneSentDumps();

    // Side files and reports.
    bool generateCrashLogs(const CrashDumpInfo& info);
    bool writeDescription(const CrashDumpInfo& info, const std::string& text);
    std::string readDescription(const CrashDumpInfo& info);
    bool deleteDescription(const CrashDumpInfo& info);
    bool makeCrashArchive(const CrashDumpInfo& info);
    std::string readCrashArchive(const CrashDumpInfo& info);
    bool deleteCrashArchive(const CrashDumpInfo& info);
    std::string readCrashLogsArchive(const CrashDumpInfo& info);
    bool deleteCrashLogs(const CrashDumpInfo& info);
    std::string readDiagnosticArchive(const CrashDumpInfo& info);
    bool getCrashInfo(const CrashDumpInfo& info, CrashInfo& crashInfo);
    std::string readFileBytes(const std::string& path);

    // Diagnostics archives.
    void refreshDiagnosticIndex();
    // The oldest archive made at or after the dump file.
    bool findDiagnosticArchive(const CrashDumpInfo& info, std::string& name);
    bool deleteDiagnosticArchivesBefore(const boost::posix_time::ptime& time);
    // Starts an archive when the newest Unregistered, Pending or Approved
    // dump has none; true when the finished function will be called later.
    bool generateMissingDiagnostics();
    void onDiagnosticsGenerated(const std::string& archivePath);
    void onDiagnosticsFailed();

    // Paths.
    std::string getDumpFilePath(const CrashDumpInfo& info) const;
    std::string getLogsFolderPath(const std::string& name) const;
    std::string getDiagnosticArchivePath(const std::string& name) const;
    std::string getCrashArchivePath(const CrashDumpInfo& info) const;
    std::string getDumpCopyPath(const CrashDumpInfo& info) const;

    // The current Unix time in decimal seconds.
    static std::string currentTimeString();

    static constexpr const char* LogsFolderName = "logs";
    static constexpr const char* DescriptionFolderName = "description";
    static constexpr const char* DumpsFolderName = "dumps";
    static constexpr const char* DiagnosticFolderName = "diagnostic";
    static constexpr const char* UndefinedApplicationName = "undefined";
    static constexpr const char* UnknownDescription = "Unknown";

private:
    // A path in the store; empty when the store has no folder.
    std::string inStore(const std::string& name) const;
    std::string inStore(const std::string& folder, const std::string& name) const;
    std::vector<CrashDumpInfo> dumpsInState(CrashDumpState state);
    // Newest first; a dump whose time cannot be read counts as newest.
    std::vector<CrashDumpInfo> sortedNewestFirst(const std::vector<CrashDumpInfo>& dumps);

    ICrashFileIO* fileIO_;
    ICrashLogsGenerator* logsGenerator_;
    ICrashDiagnosticLogsGenerator* diagnosticsGenerator_ = nullptr;
    IFileArchiver* archiver_;
    std::function<void()> diagnosticsFinished_;
    boost::shared_mutex listLock_;
    boost::shared_mutex indexLock_;
    std::vector<CrashDumpInfo> dumps_;
    std::map<boost::posix_time::ptime, std::string> diagnosticIndex_;
    std::string storeFolder_;
    std::string rawDumpFolder_;
    std::string applicationName_;
    int32_t sentDumpsKept_ = -1;
    int32_t pruneStep_ = 2147483647;
    int32_t staleAgeSeconds_ = 60;
};
