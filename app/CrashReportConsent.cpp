/*
 * Settles what happens to waiting crash dumps before the background uploader may go on.
 * handlePendingCrashReports stops the uploader and follows the stored choice, which sends,
 * discards or asks. Asking only shows the dialog and returns; the answer arrives later in
 * onCrashReportDialogClosed, which can also store it for the next time.
 */
#include "app/CrashReportConsent.h"

#include "app/CrashReporting.h"
#include "diagnostics/BunchCrashDumpSender.h"
#include "diagnostics/CrashDumpSender.h"
#include "diagnostics/ui/CrashReportDialog.h"
#include "settings/Settings.h"
#include "toolkit/LogRoute.h"
#include "toolkit/TextConversion.h"

namespace {

// These numbers are written to the settings and read back, so they must keep their meaning. An
// unknown stored value is treated like Ask.
enum CrashReportChoice : uint32_t { Ask = 0, AlwaysSend = 1, NeverSend = 2 };

}  // namespace

CrashReportConsent::CrashReportConsent(CrashReporting& crashReporting) : crashReporting_(crashReporting) {}

// Defined here because unique_ptr needs the complete CrashReportDialog to delete it, and the
// header only declares that class.
CrashReportConsent::~CrashReportConsent() = default;

void CrashReportConsent::handlePendingCrashReports(QWidget* owner) {
    CrashDumpReporting::BunchCrashDumpSender& uploader = crashReporting_.bunchCrashDumpSender();
    uploader.stop();
    uploader.prepareDiagnostics();
    switch (Settings::instance().getCrashReportDialogChoice()) {
    case AlwaysSend:
        sendPendingCrashReports();
        break;
    case NeverSend:
        uploader.discardPendingDumps();
        break;
    default:
        askAboutPendingCrashReports(owner);
        break;
    }
}

void CrashReportConsent::askAboutPendingCrashReports(QWidget* owner) {
    CrashDumpReporting::BunchCrashDumpSender& uploader = crashReporting_.bunchCrashDumpSender();
    int pending = uploader.pendingDumpCount();
    if (pending < 1) {
        // No dialog will open, so no later callback would restart the uploader that
        // handlePendingCrashReports stopped.
        uploader.start();
        return;
    }
    logInfoFormat("%s: asking about %d pending crash reports", "CrashReportConsent::askAboutPendingCrashReports",
                  pending);
    createCrashReportDialog(owner);
    crashReportDialog_->showNormal();
    crashReportDialog_->raise();
    crashReportDialog_->activateWindow();
}

void CrashReportConsent::createCrashReportDialog(QWidget* owner) {
    // A dialog left from an earlier question is destroyed by this assignment.
    crashReportDialog_ = std::make_unique<CrashReportDialog>(owner);
    crashReportDialog_->SetResultCallback([this](int result, int remember) { onCrashReportDialogClosed(result, remember); });
}

void CrashReportConsent::sendPendingCrashReports() {
    CrashDumpReporting::BunchCrashDumpSender& uploader = crashReporting_.bunchCrashDumpSender();
    if (uploader.pendingDumpCount() >= 1) {
        Settings& settings = Settings::instance();
        CrashDumpReporting::CrashDumpSender& sender = crashReporting_.crashDumpSender();
        // The uploader works with this same sender, so the details are set before the dumps are
        // approved. The description is emptied because nobody was asked for one.
        sender.setUserId(settings.getCrashReportUserName());
        sender.setContact(settings.getCrashReportUserEmail());
        sender.setDescription(std::string());
        uploader.approvePendingDumps();
    }
    // Outside the condition, so the uploader also resumes when no dump was waiting.
    uploader.start();
}

void CrashReportConsent::onCrashReportDialogClosed(int result, int remember) {
    Settings& settings = Settings::instance();
    CrashDumpReporting::BunchCrashDumpSender& uploader = crashReporting_.bunchCrashDumpSender();
    // Any result other than ResultSend counts as a refusal and discards the pending dumps.
    if (result == CrashReportDialog::ResultSend) {
        if (remember)
            settings.writeRegistryDWORD(Settings::CrashReportDialogChoiceValue, AlwaysSend);
        std::string name;
        std::string email;
        std::string comments;
        if (crashReportDialog_) {
            name = MovaroWinToolkit::Utf16ToUtf8(crashReportDialog_->GetUserName());
            email = MovaroWinToolkit::Utf16ToUtf8(crashReportDialog_->GetUserEmail());
            comments = MovaroWinToolkit::Utf16ToUtf8(crashReportDialog_->GetComments());
        }
        CrashDumpReporting::CrashDumpSender& sender = crashReporting_.crashDumpSender();
        sender.setUserId(name);
        sender.setContact(email);
        sender.setDescription(comments);
        // Name and email are kept for later sends that show no dialog; the comments belong to this
        // answer alone and are not stored.
        if (remember) {
            settings.writeRegistryString(Settings::CrashReportUserNameValue, name);
            settings.writeRegistryString(Settings::CrashReportUserEmailValue, email);
        }
        uploader.approvePendingDumps();
    } else {
        // From then on handlePendingCrashReports discards waiting dumps without asking.
        if (remember)
            settings.writeRegistryDWORD(Settings::CrashReportDialogChoiceValue, NeverSend);
        uploader.discardPendingDumps();
    }
    uploader.start();
}
