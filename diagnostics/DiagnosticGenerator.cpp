/*
 * Builds a ZIP archive of diagnostic data on a Boost worker thread. Both ways of asking for an
 * archive pack their request into a Job for start(), which launches run(); that makes a scratch
 * folder, lets addEntries() fill the archive, closes it, cleans up and ends in complete(). The
 * lock guards the running flag, the last archive path and the status listener, and is free while
 * files are archived or a completion runs. Stopping is cooperative: the worker notices it at its
 * next interruption point. The listener is dropped when a job ends, so it has to be set again
 * before the next one.
 */
#include "diagnostics/DiagnosticGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "diagnostics/ZipWriter.h"
#include "platform/KnownFolders.h"
#include "platform/WindowMessage.h"
#include "platform/WriteAll.h"
#include "servicelink/ServiceStatusListener.h"
#include "settings/Settings.h"
#include "toolkit/SystemInfo.h"
#include "toolkit/TextConversion.h"

using MovaroWinToolkit::Utf8ToUtf16;

namespace {

constexpr int32_t kWirelessDongle = 1;

// UTF-8 with a byte-order mark, every line feed stored as CR LF. The file is
// new (never an existing file or a link planted in its place).
bool writeTextFile(const std::string& path, const std::string& text) {
    std::string bytes = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\nb" gains a CR before the LF, while "a\r\nb" stays as it is, because the LF already
        // follows a CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            bytes += '\r';
        bytes += text[i];
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = platform::writeAll(fd, bytes.data(), bytes.size());
    // The close comes first in the condition so that the descriptor is released even when the
    // write failed.
    return ::close(fd) == 0 && written;
}

// The update log lies in the shared temporary folder: only a file of this
// user's own is taken, never what a link there points to.
bool isOwnRegularFile(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::getuid();
}

// Throws boost::thread_interrupted once stop() has interrupted the worker; work between two of
// these points runs to its end.
void interruptionPoint() {
    boost::this_thread::interruption_point();
}

}  // namespace

DiagnosticGenerator::DiagnosticGenerator() = default;

DiagnosticGenerator::~DiagnosticGenerator() {
    // stop() only signals. The join is needed even when no job runs, since a finished worker stays
    // joinable, and a live one still uses the members.
    stop();
    if (worker_.joinable())
        worker_.join();
}

void DiagnosticGenerator::generate(const std::string& archivePath, platform::ui::Window* receiver) {
    // The empty completion makes complete() post the message instead.
    start(Job{archivePath, receiver, LogsExportedMessage, Completion()});
}

bool DiagnosticGenerator::generateAsync(const std::string& archivePath, Completion completion) {
    return start(Job{archivePath, nullptr, 0, std::move(completion)});
}

bool DiagnosticGenerator::start(Job job) {
    {
        // The lock is released before the join below: the old worker may still be inside its
        // completion, which can call methods that take this lock, and holding it here would then
        // deadlock.
        std::lock_guard<std::mutex> guard(lock_);
        if (running_)
            return true;
    }
    // The previous job has completed; its worker may still be on its way out.
    if (worker_.joinable())
        worker_.join();
    // Held until running_ is set, so that even a very quick worker waits in complete(). Otherwise
    // it would find running_ false and skip its bookkeeping, and the flag set afterwards would
    // stay true with no job left to clear it.
    std::lock_guard<std::mutex> guard(lock_);
    lastArchivePath_.reset();
    try {
        worker_ = boost::thread([this, job = std::move(job)] { run(job); });
    } catch (const boost::thread_resource_error&) {
        return false;
    }
    running_ = true;
    return true;
}

void DiagnosticGenerator::stop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_)
        return;
    worker_.interrupt();
    // A worker already inside summaryText() holds its own reference, so the listener outlives this
    // reset until that call returns.
    statusListener_.reset();
}

void DiagnosticGenerator::setStatusListener(std::shared_ptr<ServiceStatusListener> listener) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_)
        statusListener_ = std::move(listener);
}

bool DiagnosticGenerator::isRunning() {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

std::optional<std::string> DiagnosticGenerator::getLastArchivePath() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastArchivePath_;
}

void DiagnosticGenerator::run(const Job& job) {
    // Summary and device list are written in a folder of this job's own, so
    // that nothing planted in the shared temporary folder is written through.
    const std::string temp = platform::KnownFolders::temp(true);
    // Stays empty when there is no temporary folder or mkdtemp() fails; the job then goes on
    // without the summary and the device list.
    std::string scratch;
    if (!temp.empty()) {
        std::string pattern = temp + "/MovaroLumbraDiagnostic-XXXXXX";
        if (::mkdtemp(pattern.data()))
            scratch = pattern;
    }

    bool ok = false;
    // A stop, a failed creation and a failed close all surface as the same exception, so one
    // handler removes the partial archive and leaves ok false.
    try {
        std::unique_ptr<ZipWriter> zip = ZipWriter::createArchive(Utf8ToUtf16(job.archivePath));
        if (!zip)
            throw boost::thread_interrupted();
        addEntries(*zip, scratch);
        interruptionPoint();
        if (zip->closeArchive() != ZipWriter::ZipOk)
            throw boost::thread_interrupted();
        // A stop that arrives while the archive is being closed still counts: the finished file is
        // deleted and the job reports failure.
        interruptionPoint();
        ok = true;
    } catch (const boost::thread_interrupted&) {
        ::unlink(job.archivePath.c_str());
    }

    // Runs after the archive is closed. Both files must go before the folder, because rmdir()
    // removes only an empty one.
    if (!scratch.empty()) {
        ::unlink((scratch + "/" + DeviceListFileName).c_str());
        ::unlink((scratch + "/" + SummaryFileName).c_str());
        ::rmdir(scratch.c_str());
    }
    if (!temp.empty() && isOwnRegularFile(temp + "/" + UpdateLogFileName))
        ::unlink((temp + "/" + UpdateLogFileName).c_str());
    complete(job, ok);
}

void DiagnosticGenerator::addEntries(ZipWriter& zip, const std::string& scratchFolder) {
    const std::string programDataRoot = platform::KnownFolders::programData(true);
    // Kept empty when the root is unresolved, since appending the folder name to an empty root
    // would give an absolute path at the top of the file system.
    const std::string programData =
        programDataRoot.empty() ? std::string() : programDataRoot + "/" + Settings::ProgramDataFolderName;

    interruptionPoint();
    const std::string summary = scratchFolder + "/" + SummaryFileName;
    if (!scratchFolder.empty() && writeTextFile(summary, summaryText()))
        zip.addFile(Utf8ToUtf16(SummaryFileName), Utf8ToUtf16(summary), ZipWriter::KindFile);

    interruptionPoint();
    // The error reports lie below the program-data root itself, not in the application's own
    // folder, hence the check of the other variable.
    if (!programDataRoot.empty())
        zip.addFolder(Utf8ToUtf16(programDataRoot + "/" + ErrorReportingFolder), Utf8ToUtf16(ReportQueueFolderName),
                      Utf8ToUtf16(ServiceReportPattern));

    interruptionPoint();
    if (!programData.empty())
        zip.addFolder(Utf8ToUtf16(programData), Utf8ToUtf16(LogsFolderName), L"*");

    interruptionPoint();
    const std::string deviceList = scratchFolder + "/" + DeviceListFileName;
    if (!scratchFolder.empty() && writeTextFile(deviceList, SystemInfo::GetDeviceTree()))
        zip.addFile(Utf8ToUtf16(DeviceListFileName), Utf8ToUtf16(deviceList), ZipWriter::KindFile);

    interruptionPoint();
    const std::string temp = platform::KnownFolders::temp();
    const std::string updateLog = temp + "/" + UpdateLogFileName;
    if (!temp.empty() && isOwnRegularFile(updateLog))
        zip.addFile(Utf8ToUtf16(UpdateLogFileName), Utf8ToUtf16(updateLog), ZipWriter::KindFile);

    for (const char* name : {Settings::ConfigFileName, Settings::LanguageFileName, ScriptFileName}) {
        interruptionPoint();
        if (!programData.empty())
            zip.addFile(Utf8ToUtf16(name), Utf8ToUtf16(programData + "/" + name), ZipWriter::KindFile);
    }
}

std::string DiagnosticGenerator::summaryText() {
    std::shared_ptr<ServiceStatusListener> listener;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The copy keeps the listener alive if stop() resets the member meanwhile, and lets it be
        // queried without holding the lock.
        listener = statusListener_;
    }
    std::string text = "OS version: " + SystemInfo::GetOSDescription();
    text += "\nApplication version: " + Settings::instance().getAppVersion();
    text += "\nDongle status: ";
    if (!listener) {
        text += "unknown\nDongle FW version:  unknown\n";
        return text;
    }
    const bool connected = listener->hasDongles();
    text += connected ? "connected\n" : "disconnected\n";
    text += "Dongle FW version: ";
    if (!connected) {
        text += " unknown\n";
        return text;
    }
    for (const ServiceStatusListener::Dongle& dongle : listener->getDongles()) {
        // Only the first dongle of this kind is reported; when none matches, the version line ends
        // after its label.
        if (dongle.kind == kWirelessDongle) {
            // Two 32-bit numbers take at most 11 characters each, and the fixed text and
            // terminator 7 more, so 29 bytes suffice. Firmware 2 and 5 give " v.2.5 ".
            char version[64];
            std::snprintf(version, sizeof(version), " v.%d.%d \n", dongle.firmwareMajor, dongle.firmwareMinor);
            text += version;
            break;
        }
    }
    return text;
}

void DiagnosticGenerator::complete(const Job& job, bool ok) {
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        wasRunning = running_;
        if (running_) {
            // start() has cleared the path, so after a failure it simply stays unset.
            if (ok)
                lastArchivePath_ = job.archivePath;
            statusListener_.reset();
            running_ = false;
        }
    }
    // Called outside the lock and after running_ is cleared, so a completion can query isRunning()
    // or getLastArchivePath(). It receives the path after a failure too, when the archive has
    // already been deleted.
    if (job.completion)
        job.completion(ok, job.archivePath);
    else if (wasRunning)
        platform::ui::postMessage(job.receiver, job.message, 0, 0);
}
