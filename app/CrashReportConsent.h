#pragma once

#include <memory>

class CrashReportDialog;
class CrashReporting;
class QWidget;

// The decision about the crash dumps waiting for one: by the stored choice
// "CrashReportDialogChoice" (0 ask, 1 always send, 2 never send), or by
// asking with the crash-report dialog; approved dumps are uploaded in the
// background. Every path but "never send" starts the uploader again. UI
// thread only.
class CrashReportConsent {
public:
    explicit CrashReportConsent(CrashReporting& crashReporting);
    ~CrashReportConsent();
    CrashReportConsent(const CrashReportConsent&) = delete;
    CrashReportConsent& operator=(const CrashReportConsent&) = delete;

    // The consent step; the owner is the parent of a dialog it shows.
    void handlePendingCrashReports(QWidget* owner = nullptr);
    void askAboutPendingCrashReports(QWidget* owner);
    void sendPendingCrashReports();
    void onCrashReportDialogClosed(int result, int remember);

    // The open dialog, if any.
    CrashReportDialog* dialog() { return crashReportDialog_.get(); }

private:
    void createCrashReportDialog(QWidget* owner);

    CrashReporting& crashReporting_;
    std::unique_ptr<CrashReportDialog> crashReportDialog_;
};
