#pragma once

#include <functional>
#include <string>

// Builds the diagnostics archive of a crash report in the background and
// reports the outcome through one of two callbacks, on its worker thread.
class ICrashDiagnosticLogsGenerator {
public:
    using SuccessCallback = std::function<void(const std::string& archivePath)>;
    using FailureCallback = std::function<void()>;

    virtual ~ICrashDiagnosticLogsGenerator() = default;
    // Starts building path + ".zip"; true when a job was started or one is
    // already running.
    virtual bool generate(const std::string& path) = 0;
    // Stops a running job; the failure callback follows in any case.
    virtual void cancel() = 0;
    virtual void setSuccessCallback(SuccessCallback callback) = 0;
    virtual void setFailureCallback(FailureCallback callback) = 0;
};
