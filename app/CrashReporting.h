#pragma once

#include <memory>
#include <string>

class CrashFileIOPosix;
class CrashFileManager;
class CrashDiagnosticLogsGenerator;
class CrashLogsGenerator;
class FileArchiverZip;

namespace CrashDumpReporting {
class BunchCrashDumpSender;
class CrashDumpSender;
}  // namespace CrashDumpReporting

namespace platform {
class CrashHandler;
}

// The application's crash-reporting objects, built in the order in which
// each needs the one before: file access, log generator, archiver, the
// crash-dump store of the application "client", the sender and the
// background uploader, then the crash handler (from here on crashes are
// captured), then the diagnostics generator. The destructor removes the
// crash handler first and then deletes the uploader, the sender, the store
// and the generators.
class CrashReporting {
public:
    static constexpr const char* ApplicationName = "client";

    CrashReporting();
    ~CrashReporting();
    CrashReporting(const CrashReporting&) = delete;
    CrashReporting& operator=(const CrashReporting&) = delete;

    CrashDumpReporting::CrashDumpSender& crashDumpSender() { return *crashDumpSender_; }
    CrashDumpReporting::BunchCrashDumpSender& bunchCrashDumpSender() { return *bunchCrashDumpSender_; }
    CrashDiagnosticLogsGenerator& crashDiagnosticLogsGenerator() { return *crashDiagnosticLogsGenerator_; }

    // Trims the store to the configured number of dumps and registers the
    // dumps the crash handler could not register.
    void trimAndRegisterStaleDumps();

private:
    std::unique_ptr<CrashFileIOPosix> crashFileIO_;
    std::unique_ptr<CrashLogsGenerator> crashLogsGenerator_;
    std::unique_ptr<FileArchiverZip> fileArchiver_;
    std::unique_ptr<CrashFileManager> crashFileManager_;
    std::unique_ptr<CrashDumpReporting::CrashDumpSender> crashDumpSender_;
    std::unique_ptr<CrashDumpReporting::BunchCrashDumpSender> bunchCrashDumpSender_;
    std::unique_ptr<CrashDiagnosticLogsGenerator> crashDiagnosticLogsGenerator_;
    std::unique_ptr<platform::CrashHandler> crashHandler_;
};
