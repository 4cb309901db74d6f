/*
 * Runs diagnostics jobs on a generator created on demand and passes the outcome to the success or
 * failure callback. cancel reports failure too, so whoever waits for a job is released.
 */
#include "diagnostics/CrashDiagnosticLogsGenerator.h"

#include "diagnostics/DiagnosticGenerator.h"

CrashDiagnosticLogsGenerator::CrashDiagnosticLogsGenerator() = default;

CrashDiagnosticLogsGenerator::~CrashDiagnosticLogsGenerator() {
    // This calls the failure callback, so its target must still exist or have been unset before.
    cancel();
}

bool CrashDiagnosticLogsGenerator::generate(const std::string& path) {
    if (!generator_)
        generator_ = std::make_unique<DiagnosticGenerator>();
    generator_->setStatusListener(statusListener_);
    // The caller passes the path without extension: "d/1700" produces "d/1700.zip".
    return generator_->generateAsync(path + ".zip",
                                     [this](bool ok, const std::string& archivePath) { onGenerated(ok, archivePath); });
}

void CrashDiagnosticLogsGenerator::cancel() {
    if (generator_) {
        generator_->stop();
        generator_.reset();
    }
    // Called even when no generator existed, so a cancel without a job also reports a failure.
    if (failureCallback_)
        failureCallback_();
}

void CrashDiagnosticLogsGenerator::setSuccessCallback(SuccessCallback callback) {
    successCallback_ = std::move(callback);
}

void CrashDiagnosticLogsGenerator::setFailureCallback(FailureCallback callback) {
    failureCallback_ = std::move(callback);
}

void CrashDiagnosticLogsGenerator::setStatusListener(std::shared_ptr<ServiceStatusListener> listener) {
    cancel();
    statusListener_ = std::move(listener);
}

void CrashDiagnosticLogsGenerator::onGenerated(bool ok, const std::string& path) {
    if (ok && successCallback_)
        successCallback_(path);
    else if (!ok && failureCallback_)
        failureCallback_();
}
