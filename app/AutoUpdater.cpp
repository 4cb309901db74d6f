/*
 * Connects the updater to the program: settings go in once, and what the updater needs from the
 * program comes back through callbacks. An automatic start and a manual check share the same
 * one-time setup, which fills in feed, key, logging and windows before it calls init. When the
 * updater has something to show, its window callbacks go through one shared UiThreadCalls object,
 * which runs the boxes on the UI thread. Proxy data is read from the settings at each request, and
 * the request to quit is posted to a window registered beforehand.
 */
#include "app/AutoUpdater.h"

#include "app/UiThreadCalls.h"

#include "net/WinInetProxySettings.h"
#include "platform/KnownFolders.h"
#include "platform/Updater.h"
#include "platform/WindowMessage.h"
#include "resources/ResourcePaths.h"
#include "servicelink/PipeClientLogger.h"
#include "settings/LanguageHelper.h"
#include "settings/Settings.h"
#include "toolkit/TextConversion.h"
#include "uikit/MVMessageBox.h"
#include "uikit/ProxyAuthDailog.h"
#include "uikit/UIStrings.h"
#include "webview/CEFBaseWebViewDialog.h"

#include <QtCore/QFile>

#include <atomic>
#include <functional>

namespace {

// Texts of the update window in the string tables.
enum UpdaterTextId : unsigned {
    CaptionText = 140,
    OfferText = 6150,
    InstallText = 6151,
    LaterText = 6152,
    UpToDateText = 6153,
    OkText = 6154,
    FailedText = 6155,
    CancelText = 6156,
};

// Set by the first setup and not cleared by cleanup, so the updater is set up at most once in a
// process.
std::atomic<bool> updaterInitialized{false};
// Atomic, as the updater's thread reads it in requestShutdown while another thread may set it. The
// window is not owned here.
std::atomic<platform::ui::Window*> shutdownWindow{nullptr};

std::u16string utf16(const std::wstring& text) {
    return QString::fromStdWString(text).toStdU16String();
}

std::u16string utf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

// The updater's windows and prompts, shown on the UI thread.
UiThreadCalls& uiCalls() {
    static UiThreadCalls calls;
    return calls;
}

// The update window: the program's message box, shown on the UI thread.
int ask(unsigned textId, const std::wstring& argument, unsigned okId, unsigned cancelId) {
    // Cancel is the answer unless the box gives another. The lambda writes to this local by
    // reference, so run must not return while it is still at work.
    int result = MVMessageBox::IDCANCEL;
    uiCalls().run([&] {
        std::wstring message = UIStrings::wideText(textId);
        // Only the first placeholder is replaced: "Version %s" with "2.1" becomes "Version 2.1". A
        // text without one stays as it is.
        const size_t placeholder = message.find(L"%s");
        if (placeholder != std::wstring::npos)
            message.replace(placeholder, 2, argument);
        MVMessageBox box(UIStrings::wideText(CaptionText), message, UIStrings::wideText(okId),
                         UIStrings::wideText(cancelId));
        result = box.exec();
    });
    return result;
}

std::string publicKey() {
    QFile file(QString::fromStdString(ResourcePaths::updatePublicKey()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::wstring uiLocaleCode() {
    const uint16_t language = LanguageHelper::GetSystemLanguageIfNotPreselected(Settings::instance().getLanguage());
    return MovaroWinToolkit::Utf8ToUtf16(LanguageHelper::GetLocaleName(language));
}

}  // namespace

void AutoUpdater::initialize(const std::string& feedUrl, const std::wstring& localeCode) {
    // The exchange tests and sets in one step, so of two callers at once only one sees false and
    // does the setup.
    if (updaterInitialized.exchange(true))
        return;
    Settings& settings = Settings::instance();
    platform::Updater& updater = platform::Updater::instance();
    updater.setAppcastUrl(feedUrl);
    updater.setLogLevel(settings.getLogLevel());
    updater.setCurrentVersion(settings.getAppVersion());
    updater.setPublicKey(publicKey());
    std::string caFile;
    settings.readRegistryString("CACertificatesFile", caFile);
    updater.setCaFile(caFile);
    updater.setDownloadFolder(platform::KnownFolders::localAppData(true) + "/MovaroLumbraUpdate");
    updater.setLog([](int level, const std::string& line) {
        // Levels up to 2 are logged as errors, 3 as a warning and everything from 4 on as
        // information.
        if (level <= 2)
            logError(line);
        else if (level == 3)
            logWarning(line);
        else
            logInfo(line);
    });
    platform::Updater::Window window;
    window.offerUpdate = [](const platform::Updater::Offer& offer) {
        return ask(OfferText, MovaroWinToolkit::Utf8ToUtf16(offer.version), InstallText, LaterText) ==
               MVMessageBox::IDOK;
    };
    window.showUpToDate = [] { ask(UpToDateText, std::wstring(), OkText, CancelText); };
    // The updater's own error text is dropped; the user sees the general failure text from the
    // string table.
    window.showError = [](const std::string&) { ask(FailedText, std::wstring(), OkText, CancelText); };
    updater.setWindow(window);
    // This follows the setters, so that the updater begins with its feed, key and windows in
    // place.
    updater.init({&AutoUpdater::applyUiLanguage, &AutoUpdater::getProxySettings, &AutoUpdater::askProxyCredentials,
                  &AutoUpdater::requestShutdown},
                 utf16(localeCode));
}

void AutoUpdater::start(const std::string& feedUrl, const std::wstring& localeCode) {
    initialize(feedUrl, localeCode);
}

void AutoUpdater::checkNow() {
    initialize(Settings::instance().getUpdateURL(), uiLocaleCode());
    platform::Updater::instance().checkUpdateWithUi();
}

void AutoUpdater::setShutdownWindow(platform::ui::Window* window) {
    shutdownWindow = window;
}

bool AutoUpdater::isWindowOpened() {
    return platform::Updater::instance().isWindowOpened();
}

void AutoUpdater::cleanup() {
    // The updater's thread may wait for a window that this thread, waiting
    // for it in turn, would never show.
    uiCalls().release();
    platform::Updater::instance().cleanup();
    uiCalls().reopen();
}

void AutoUpdater::applyUiLanguage() {
    LanguageHelper::ApplyThreadUILanguage(
        LanguageHelper::GetSystemLanguageIfNotPreselected(Settings::instance().getLanguage()));
}

// Mode 2 takes the server from the program's settings, mode 1 from the system. With any other mode
// only the mode itself is written, and the rest of the record stays as the caller made it.
void AutoUpdater::getProxySettings(platform::UpdaterProxySettings* record) {
    using Record = platform::UpdaterProxySettings;
    Settings& settings = Settings::instance();
    const uint32_t mode = settings.getProxyModeWebView();
    record->mode = static_cast<int32_t>(mode);
    if (mode == 2) {
        Record::copy(record->userName, utf16(settings.getProxyLoginWebView()));
        Record::copy(record->password, utf16(settings.getProxyPasswordWebView()));
        std::string server = settings.getCustomProxyURLWebView();
        // The server "proxy.local" with port 8080 becomes "proxy.local:8080"; port 0 leaves the
        // address as it was entered.
        if (const uint32_t port = settings.getCustomProxyPortWebView(); port != 0)
            server += ":" + std::to_string(port);
        Record::copy(record->proxyServer, utf16(server));
        record->connectionFlags = 2;
    } else if (mode == 1) {
        Record::copy(record->userName, utf16(settings.getProxyLoginWebView()));
        Record::copy(record->password, utf16(settings.getProxyPasswordWebView()));
        WinInetProxySettings system;
        // When the system cannot be asked, the record keeps the mode and the credentials written
        // so far and gets no server.
        if (!system.QueryFromSystem())
            return;
        if (!system.autoConfigURL.empty())
            Record::copy(record->autoConfigUrl, utf16(system.autoConfigURL));
        record->connectionFlags = system.connectionFlags;
        record->autoDiscoveryFlags = system.autoDiscoveryFlags;
        if (!system.bypassList.empty())
            Record::copy(record->bypassList, utf16(system.bypassList));
        if (!system.proxyServer.empty())
            Record::copy(record->proxyServer, utf16(system.proxyServer));
    }
}

bool AutoUpdater::askProxyCredentials() {
    bool confirmed = false;
    uiCalls().run([&] {
        ProxyAuthDailog dialog;
        if (dialog.exec() != ProxyAuthDailog::IDOK)
            return;
        CEFBaseWebViewDialog::storeProxyAnswers(dialog);
        confirmed = true;
    });
    return confirmed;
}

void AutoUpdater::requestShutdown() {
    platform::ui::postMessage(shutdownWindow.load(), QuitRequestMessage, 0, 0);
}
