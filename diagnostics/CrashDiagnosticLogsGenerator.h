#pragma once

#include <memory>
#include <string>

#include "diagnostics/ICrashDiagnosticLogsGenerator.h"

class DiagnosticGenerator;
class ServiceStatusListener;

// The diagnostics archive of a crash report, built by a private
// DiagnosticGenerator that lives from the first generate to the next cancel.
class CrashDiagnosticLogsGenerator : public ICrashDiagnosticLogsGenerator {
public:
    CrashDiagnosticLogsGenerator();
    ~CrashDiagnosticLogsGenerator() override;
    CrashDiagnosticLogsGenerator(const CrashDiagnosticLogsGenerator&) = delete;
    CrashDiagnosticLogsGenerator& operator=(const CrashDiagnosticLogsGenerator&) = delete;

    // Every job gets the status listener, so that each archive, not only the
    // first, reports the dongle.
    bool generate(const std::string& path) override;
    // Stops and deletes the generator (waiting for its worker), then calls
    // the failure callback.
    void cancel() override;
    void setSuccessCallback(SuccessCallback callback) override;
    void setFailureCallback(FailureCallback callback) override;
    // cancel, then keeps the listener for the next jobs.
    void setStatusListener(std::shared_ptr<ServiceStatusListener> listener);

private:
    void onGenerated(bool ok, const std::string& path);

    std::unique_ptr<DiagnosticGenerator> generator_;
    SuccessCallback successCallback_;
    FailureCallback failureCallback_;
    std::shared_ptr<ServiceStatusListener> statusListener_;
};
