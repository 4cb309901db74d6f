#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/thread/thread.hpp>

class ServiceStatusListener;
class ZipWriter;

namespace platform {
namespace ui {
class Window;
}
}  // namespace platform

// Gathers what support needs about an installation into one ZIP archive, on a
// worker thread of its own, one job at a time: a summary of the system and the
// tracker dongle, the sync service's error reports, the program-data log
// folder, the device list, the last update log, and the configuration,
// language and script files. Completion comes as a callback or as a message
// posted to a window. Nothing is logged or shown here.
class DiagnosticGenerator {
public:
    using Completion = std::function<void(bool ok, const std::string& archivePath)>;

    DiagnosticGenerator();
    // Stops a running job and waits for its worker.
    virtual ~DiagnosticGenerator();
    DiagnosticGenerator(const DiagnosticGenerator&) = delete;
    DiagnosticGenerator& operator=(const DiagnosticGenerator&) = delete;

    // Starts a job that posts LogsExportedMessage to the receiver when it
    // ends; ignored while a job runs.
    void generate(const std::string& archivePath, platform::ui::Window* receiver);
    // Starts a job that calls the completion on the worker when it ends. True
    // also while a job runs (the new completion is then never called); false
    // when no worker can be started. Not to be called from a completion.
    bool generateAsync(const std::string& archivePath, Completion completion);
    // Interrupts a running job at its next step and drops the status listener;
    // does not wait. The job deletes its partial archive and still completes.
    void stop();
    // The source of the dongle lines, for the next job; ignored while one runs.
    void setStatusListener(std::shared_ptr<ServiceStatusListener> listener);
    // Whether a job runs, read under the generator's lock.
    bool isRunning();
    // The archive of the last completed job; none after a failure.
    std::optional<std::string> getLastArchivePath();

    static constexpr unsigned LogsExportedMessage = 0x800B;

    static constexpr const char* SummaryFileName = "Summary.txt";
    static constexpr const char* DeviceListFileName = "DeviceList.txt";
    static constexpr const char* UpdateLogFileName = "Movaro_Lumbra_Update_CAD2B911-3B31-4c46-9C21-269E21FBE541.log";
    // The error reports the system keeps, below the program-data root.
    static constexpr const char* ErrorReportingFolder = "Microsoft/Windows/WER";
    static constexpr const char* ReportQueueFolderName = "ReportQueue";
    static constexpr const char* ServiceReportPattern = "*LumbraService*";
    static constexpr const char* LogsFolderName = "Logs";
    static constexpr const char* ScriptFileName = "bgsync.js";

private:
    struct Job {
        std::string archivePath;
        platform::ui::Window* receiver = nullptr;
        unsigned message = 0;
        Completion completion;
    };

    bool start(Job job);
    void run(const Job& job);
    // Adds the entries; throws boost::thread_interrupted when stopped.
    void addEntries(ZipWriter& zip, const std::string& scratchFolder);
    std::string summaryText();
    void complete(const Job& job, bool ok);

    boost::thread worker_;
    std::mutex lock_;
    bool running_ = false;
    std::optional<std::string> lastArchivePath_;
    std::shared_ptr<ServiceStatusListener> statusListener_;
};
