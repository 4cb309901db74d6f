/*
 * Builds the crash-reporting objects and links them by raw pointers, while the members own them. A
 * crash goes from the handler's callback into the store, which the uploader shares and works
 * through with the sender. Because of the raw pointers, the order of building and of deleting
 * matters.
 */
#include "app/CrashReporting.h"

#include "diagnostics/BunchCrashDumpSender.h"
#include "diagnostics/CrashDiagnosticLogsGenerator.h"
#include "diagnostics/CrashDumpSender.h"
#include "diagnostics/CrashFileIOPosix.h"
#include "diagnostics/CrashFileManager.h"
#include "diagnostics/CrashLogsGenerator.h"
#include "diagnostics/FileArchiverZip.h"
#include "platform/CrashHandler.h"
#include "servicelink/PipeClientTextLogger.h"
#include "settings/Settings.h"
#include "toolkit/WinToolkit.h"

CrashReporting::CrashReporting() {
    const std::string folder = Settings::instance().getCrashDumpFilesPath();
    crashFileIO_ = std::make_unique<CrashFileIOPosix>();
    crashLogsGenerator_ = std::make_unique<CrashLogsGenerator>(crashFileIO_.get());
    fileArchiver_ = std::make_unique<FileArchiverZip>();
    crashFileManager_ = std::make_unique<CrashFileManager>(ApplicationName, folder, crashFileIO_.get(),
                                                           crashLogsGenerator_.get(), fileArchiver_.get());
    crashFileManager_->setSentDumpLimits(0, 10);
    crashDumpSender_ =
        std::make_unique<CrashDumpReporting::CrashDumpSender>(std::make_shared<PipeClientTextLogger>());
    bunchCrashDumpSender_ = std::make_unique<CrashDumpReporting::BunchCrashDumpSender>(crashDumpSender_.get(),
                                                                                       crashFileManager_.get());

    // The handler's thread calls back while the process is crashing; the
    // store outlives the handler.
    CrashFileManager* store = crashFileManager_.get();
    crashHandler_ = std::make_unique<platform::CrashHandler>(
        CrashFileManager::resolveStoreFolder(folder),
        [store](const std::string& dumpFolder, const std::string& dumpId, const siginfo_t* info, bool succeeded) {
            // Only a written dump that comes with signal information is added here, since the
            // record text is made from that information.
            if (succeeded && info)
                store->addCrashDump(dumpFolder, dumpId, MovaroWinToolkit::FormatExceptionRecord(info));
            return true;
        });

    crashDiagnosticLogsGenerator_ = std::make_unique<CrashDiagnosticLogsGenerator>();
    bunchCrashDumpSender_->setDiagnosticLogsGenerator(crashDiagnosticLogsGenerator_.get());
}

CrashReporting::~CrashReporting() {
    // The explicit order matters: left to themselves, members die in reverse order of declaration,
    // which would delete the diagnostics generator before the uploader that was given a pointer to
    // it. The handler goes first so that no crash calls back into a deleted store.
    crashHandler_.reset();
    bunchCrashDumpSender_.reset();
    crashDumpSender_.reset();
    crashFileManager_.reset();
    crashDiagnosticLogsGenerator_.reset();
    crashLogsGenerator_.reset();
    fileArchiver_.reset();
    crashFileIO_.reset();
}

void CrashReporting::trimAndRegisterStaleDumps() {
    // The limit is applied before the stale dumps are registered, so it acts on the store as it
    // stood without them.
    crashFileManager_->limitDumpCount(Settings::instance().getMaxCrashDumpFilesCount());
    bunchCrashDumpSender_->registerStaleDumps();
}
