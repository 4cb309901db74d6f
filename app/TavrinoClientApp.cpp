#include "app/TavrinoClientApp.h"

#include "app/AutoUpdater.h"
#include "app/CEFWebViewDialog.h"
#include "app/CrashReporting.h"
#include "app/LaunchArgumentSegment.h"
#include "app/MusicFeature.h"
#include "app/QtNotificationAreaIcon.h"
#include "app/StaleTemporaryFiles.h"
#include "app/TavrinoTray.h"
#include "diagnostics/BunchCrashDumpSender.h"
#include "diagnostics/CrashDiagnosticLogsGenerator.h"
#include "messages/ClientMessage.pb.h"
#include "messages/ProxySettingsMessage.pb.h"
#include "music/device/BackgroundThreads.h"
#include "net/ProxySettingsFiller.h"
#include "platform/ErrorText.h"
#include "platform/InstanceSignal.h"
#include "platform/KnownFolders.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramLauncher.h"
#include "platform/StopSignal.h"
#include "platform/UnplannedExit.h"
#include "platform/ui/DisplayConnection.h"
#include "platform/ui/DisplayLoss.h"
#include "platform/ui/MessageWindow.h"
#include "platform/ui/PowerEvents.h"
#include "platform/ui/ScreenMetrics.h"
#include "servicelink/Analytics.h"
#include "servicelink/PipeClientLogger.h"
#include "servicelink/PipeProxySettingsMessageHandler.h"
#include "settings/LanguageHelper.h"
#include "settings/Settings.h"
#include "settings/ui/OptionsDialog.h"
#include "toolkit/LogRoute.h"
#include "toolkit/PendingSaves.h"
#include "toolkit/TextConversion.h"
#include "toolkit/WinToolkit.h"
#include "uikit/UIStrings.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include <sys/stat.h>

namespace {

// Said where the user started it too: the log lines go to the service.
void sayDisplayCannotOpen(const std::string& display) {
    logErrorFormat("%s: cannot open the display \"%s\"", "TavrinoClientApp::run", display.c_str());
    std::fprintf(stderr, "Movaro Lumbra: cannot open the display \"%s\".\n", display.c_str());
    PipeClientLogger::instance().waitUntilSent(PipeClientLogger::LastLinesPatience);
}

}  // namespace

TavrinoClientApp::TavrinoClientApp() {
    // The logger is made first, so that it outlives the crash reporting,
    // whose upload may still log while it goes; every library's lines take
    // the route to it.
    PipeClientLogger::instance();
    PipeClientLogger::install();
    // The usage events tell the screen's size and scale, measured when the
    // first event goes, with the application up.
    Analytics::setScreenSource([] {
        Analytics::Screen screen;
        platform::ui::getScreenSize(screen.width, screen.height);
        screen.scale = platform::ui::getScreenScale();
        return screen;
    });
    crashReporting_ = std::make_unique<CrashReporting>();
    music_ = std::make_unique<MusicFeature>();
}

TavrinoClientApp::~TavrinoClientApp() {
    crashReporting_.reset();
}

int TavrinoClientApp::run(int argc, char** argv) {
    commandLine_ = CommandLineParser::join(argc, argv);
    if (!claimInstance()) {
        singleInstanceMutex_.reset();
        return 0;
    }
    // A display that goes away between the check and the application's
    // connection ends the start as one that never answered.
    platform::ui::DisplayConnection display(&sayDisplayCannotOpen, AbruptEndPatience);
    if (!display.reachable()) {
        sayDisplayCannotOpen(display.name());
        singleInstanceMutex_.reset();
        return 1;
    }
    OnRegisterCustomSchemes();
    // From the window system's start to its end, a display that goes away
    // ends the process where the window system's library notices it.
    platform::UnplannedExit unplannedExit(
        [this](platform::UnplannedExit::Statics statics) { return endWithoutWindows(statics); }, AbruptEndPatience);
    QApplication application(argc, argv);
    platform::ui::endProcessOnDisplayLoss();
    display.close();
    // The program lives in the tray: closing its last window is no reason to
    // end it; quitWhenIdle decides.
    QApplication::setQuitOnLastWindowClosed(false);
    if (InitInstance())
        application.exec();
    return ExitInstance();
}

platform::UnplannedExit::Ending TavrinoClientApp::endWithoutWindows(platform::UnplannedExit::Statics statics) {
    // The windows, the engine and the threads stay as they are: the code the
    // exit interrupted still uses them. The session's stop request may have
    // come just before the display it ended went away.
    const bool requested = endRequested_ || (stopSignal_ && stopSignal_->pending());
    const bool intact = statics == platform::UnplannedExit::Statics::Intact;
    // Otherwise the settings store, which gives the log threshold, may be
    // gone, and so may the user store and the save queues: nothing is saved.
    // The logger was made before the arming.
    if (!intact)
        LogRoute::setLevelSource(nullptr);
    return {requested ? 0 : 1, [intact] {
                logWarningFormat("%s: the display went away; the program ends without closing its windows",
                                 "TavrinoClientApp::endWithoutWindows");
                if (intact)
                    PendingSaves::writeAll();
                PipeClientLogger::instance().waitUntilSent(PipeClientLogger::LastLinesPatience);
            }};
}

bool TavrinoClientApp::claimInstance() {
    CommandLineParser parser;
    parser.parse(commandLine_);
    LaunchMode mode = LaunchMode::ShowMain;
    std::string argument;
    if (parser.waitParentExit) {
        // The previous instance releases the mutex when it ends.
        singleInstanceMutex_ = std::make_unique<platform::NamedMutex>(SingleInstanceMutexName);
        singleInstanceMutex_->lock(std::chrono::hours(24 * 365 * 10));
    } else if (parser.main) {
        mode = LaunchMode::ShowMain;
    } else if (parser.preferences) {
        mode = LaunchMode::Preferences;
    } else {
        argument = parser.argument;
        if (parser.hasArgument)
            mode = LaunchMode::ShowUrl;
    }

    if (!acquireSingleInstanceMutex()) {
        if (!parser.autorun)
            handOff(mode, argument);
        return false;
    }
    return true;
}

bool TavrinoClientApp::acquireSingleInstanceMutex() {
    if (!singleInstanceMutex_)
        singleInstanceMutex_ = std::make_unique<platform::NamedMutex>(SingleInstanceMutexName);
    // Without a runtime folder there is no mutex to share: first instance.
    if (platform::KnownFolders::runtime(true).empty())
        return true;
    return singleInstanceMutex_->tryLock();
}

void TavrinoClientApp::handOff(LaunchMode mode, const std::string& argument) {
    LaunchArgumentSegment::handOff(
        argument, [mode] { return platform::InstanceSignal::send(OpenMessageName, static_cast<uintptr_t>(mode), 0); },
        HandOffPatience);
}

void TavrinoClientApp::listenForHandOffs() {
    threadObject_ = std::make_unique<QObject>();
    threadWindow_ = std::make_unique<platform::ui::MessageWindow>(
        threadObject_.get(),
        [this](unsigned code, uintptr_t wParam, intptr_t lParam) { preTranslateMessage(code, wParam, lParam); });
    platform::ui::MessageWindow* window = threadWindow_.get();
    instanceSignal_ = std::make_unique<platform::InstanceSignal>(
        OpenMessageName, [window](uintptr_t wParam, intptr_t lParam) { window->postMessage(OpenMessage, wParam, lParam); });
    // The updater asks the UI thread to quit before it installs.
    AutoUpdater::setShutdownWindow(window);
}

bool TavrinoClientApp::InitInstance() {
    listenForHandOffs();
    // The system's suspend and resume come to the filter as power notices.
    platform::ui::MessageWindow* window = threadWindow_.get();
    powerEvents_ = std::make_unique<platform::ui::PowerEvents>([window](bool suspending) {
        window->postMessage(PowerBroadcastMessage, suspending ? SuspendNotice : ResumeNotice, 0);
    });
    stopSignal_ = std::make_unique<platform::StopSignal>();
    if (stopSignal_->descriptor() >= 0) {
        stopNotifier_ = std::make_unique<QSocketNotifier>(stopSignal_->descriptor(), QSocketNotifier::Read);
        QObject::connect(stopNotifier_.get(), &QSocketNotifier::activated, [this] {
            // The session ends the program: its windows are not asked, as
            // quit() would ask them (and a web view defers its answer). The
            // request is marked before it is taken, so that a display going
            // away in between still finds it.
            if (stopSignal_->pending()) {
                endRequested_ = true;
                stopSignal_->take();
                QCoreApplication::exit(0);
            }
        });
    }

    crashReporting_->trimAndRegisterStaleDumps();
    StaleTemporaryFiles::remove();
    Settings& settings = Settings::instance();
    LanguageHelper::ApplyThreadUILanguage(LanguageHelper::GetSystemLanguageIfNotPreselected(settings.getLanguage()));
    logInfoFormat("%s: %s %s started", "TavrinoClientApp::InitInstance", Settings::ProductName,
                  settings.getAppVersion().c_str());

    createTray();
    uint32_t visible = 1;
    setTrayIconVisible(!(settings.readRegistryDWORD(Settings::TrayIconVisibleValue, visible) && visible == 0));
    sendProxySettingsToService();
    crashReporting_->crashDiagnosticLogsGenerator().setStatusListener(tray_->connectedStatusListener());
    cefInitialized_ = initializeCef();
    if (!cefInitialized_)
        logErrorFormat("%s: the web views cannot start; the program runs with its tray only",
                       "TavrinoClientApp::InitInstance");
    return true;
}

void TavrinoClientApp::OnContextInitialized() {
    ClientApp::OnContextInitialized();
    CommandLineParser parser;
    parser.parse(commandLine_);
    if (parser.autorun)
        return;
    if (!dispatchLaunchMode(static_cast<int>(parser.launchMode()), parser.argument))
        showMainWindow(Main);
}

bool TavrinoClientApp::dispatchLaunchMode(int mode, const std::string& argument) {
    switch (static_cast<LaunchMode>(mode)) {
    case LaunchMode::ShowMain:
        showMainWindow(Main);
        return true;
    case LaunchMode::Preferences:
        openOptions();
        return true;
    case LaunchMode::ShowUrl:
        showMainWindow(Main, argument);
        return true;
    }
    return false;
}

void TavrinoClientApp::preTranslateMessage(unsigned code, uintptr_t wParam, intptr_t) {
    switch (code) {
    case LogsExportedMessage:
        if (diagnosticGenerator_.getLastArchivePath())
            showExportedLogs();
        else
            showWarning(124, 125);
        break;
    case OpenMessage: {
        std::string argument = LaunchArgumentSegment::take();
        if (wParam != 0)
            dispatchLaunchMode(static_cast<int>(wParam), argument);
        else
            showMainWindow(Main);
        break;
    }
    case QuitRequestMessage:
        quitWhenIdle();
        break;
    case PowerBroadcastMessage:
        // No crash report travels while the computer sleeps.
        logDebugFormat("%s: WM_POWERBROADCAST wParam %d", "TavrinoClientApp::PreTranslateMessage",
                       static_cast<int>(wParam));
        if (wParam == SuspendNotice)
            crashReporting_->bunchCrashDumpSender().stop();
        else if (wParam == ResumeCriticalNotice || wParam == ResumeNotice)
            crashReporting_->bunchCrashDumpSender().start();
        break;
    default:
        break;
    }
}

void TavrinoClientApp::quitWhenIdle() {
    bool optionsOpen = optionsDialog_ && optionsDialog_->isVisible();
    if (mainWindow() || optionsOpen || AutoUpdater::isWindowOpened() || trayIconVisible_)
        return;
    AutoUpdater::cleanup();
    QCoreApplication::quit();
}

void TavrinoClientApp::onOptionsDialogClosed() {
    platform::ui::postMessage(threadWindow_.get(), QuitRequestMessage, 0, 0);
}

bool TavrinoClientApp::relaunch() {
    return platform::ProgramLauncher::startSelf({CommandLineParser::waitParentExitOption()});
}

int TavrinoClientApp::ExitInstance() {
    endRequested_ = true;
    // The kernel lets the settings' folder watch go while the windows and
    // the engine end, so that the store's end, among the last, need not
    // wait for it.
    Settings::instance().stopWatching();
    AutoUpdater::cleanup();
    AutoUpdater::setShutdownWindow(nullptr);
    diagnosticGenerator_.stop();
    CrashDiagnosticLogsGenerator& diagnostics = crashReporting_->crashDiagnosticLogsGenerator();
    diagnostics.cancel();
    diagnostics.setStatusListener(nullptr);
    proxyChannel_.reset();
    setV8Handler(nullptr);
    // Its browser goes before the engine does; its music hookup before it.
    music_->detach();
    mainWindow_.reset();
    music_->end();
    backgroundThreadsEnded_ = Music::BackgroundThreads::instance().waitUntilIdle(BackgroundThreadsPatience);
    if (!backgroundThreadsEnded_)
        logWarningFormat("%s: the watch's connections are still closing; the program ends without them",
                         "TavrinoClientApp::ExitInstance");
    if (cefInitialized_) {
        cefInitialized_ = false;
        shutdownCef();
    }
    optionsDialog_.reset();
    tray_.reset();
    stopNotifier_.reset();
    stopSignal_.reset();
    powerEvents_.reset();
    instanceSignal_.reset();
    threadWindow_.reset();
    threadObject_.reset();
    singleInstanceMutex_.reset();
    logInfoFormat("%s: stopped", "TavrinoClientApp::ExitInstance");
    return 0;
}

int TavrinoClientApp::requestAfterUpgradeCheck(int request, int64_t now) {
    if (request == ProxyAuthorization)
        return request;
    Settings& settings = Settings::instance();
    int64_t lastCheck = settings.getUpgradeLastCheckTime();
    if (lastCheck == 0 || now - lastCheck > UpgradeCheckPeriod) {
        settings.setUpgradeLastCheckTime(now);
        return StoreAppUpgrade;
    }
    return request;
}

void TavrinoClientApp::showMainWindow(int request, const std::string& pageMode) {
    sendProxySettingsToService();
    if (!mainWindow()) {
        createMainWindow();
        request = requestAfterUpgradeCheck(request, static_cast<int64_t>(std::time(nullptr)));
    }
    logInfoFormat("%s: showing the main window (request %d, page mode \"%s\")", "TavrinoClientApp::showMainWindow",
                  request, pageMode.c_str());
    if (tray_)
        tray_->menuActionsEnabled = false;
    mainWindow_->showWithMode(request);
    mainWindow_->activateWindow();
    if (!pageMode.empty())
        mainWindow_->navigateWhenReady(MovaroWinToolkit::Utf8ToUtf16(pageMode));

    // The main window decides, once its first page has settled, whether
    // uploads start again.
    crashReporting_->bunchCrashDumpSender().stop();
    crashReporting_->trimAndRegisterStaleDumps();
}

CEFWebViewDialog* TavrinoClientApp::mainWindow() {
    return mainWindow_ && !mainWindowClosed_ ? mainWindow_.get() : nullptr;
}

void TavrinoClientApp::createMainWindow() {
    setV8Handler(nullptr);
    music_->detach();
    mainWindow_.reset();
    mainWindowClosed_ = false;
    mainWindow_ = std::make_unique<CEFWebViewDialog>();
    music_->attach(*mainWindow_);
    mainWindow_->setCrashReporting(crashReporting_.get());
    mainWindow_->openOptionsCallback = [this] { openOptions(); };
    mainWindow_->exportLogsCallback = [this] { exportLogs(); };
    mainWindow_->closedCallback = [this] { onMainWindowClosed(); };
    mainWindow_->sendProxySettingsCallback = [this] { sendProxySettingsToService(); };
    mainWindow_->checkForUpdatesCallback = [] { AutoUpdater::checkNow(); };
    setV8Handler(mainWindow_.get());
    refreshOptionsLink();
}

void TavrinoClientApp::refreshOptionsLink() {
    if (CEFWebViewDialog* window = mainWindow()) {
        window->pageFlow().optionsLinkVisible = optionsLinkVisible(tray_.get());
        window->messageWindow().postMessage(CEFWebViewDialog::ServiceProxyCheckMessage, 0, 0);
    }
}

bool TavrinoClientApp::optionsLinkVisible(const CSystemTray* tray) {
    return !(tray && tray->isShown());
}

void TavrinoClientApp::onMainWindowClosed() {
    if (tray_)
        tray_->menuActionsEnabled = true;
    music_->windowClosed();
    setV8Handler(nullptr);
    mainWindowClosed_ = true;
    // The window is inside its own close now: it is deleted from the event
    // loop, unless a new one has replaced it by then.
    CEFWebViewDialog* closed = mainWindow_.get();
    QMetaObject::invokeMethod(
        threadObject_.get(),
        [this, closed] {
            if (mainWindow_.get() == closed && mainWindowClosed_)
                mainWindow_.reset();
        },
        Qt::QueuedConnection);
    if (relaunchOnClose_) {
        relaunch();
        relaunchOnClose_ = false;
        QCoreApplication::exit(0);
        return;
    }
    platform::ui::postMessage(threadWindow_.get(), QuitRequestMessage, 0, 0);
}

void TavrinoClientApp::createTray() {
    tray_.reset();
    tray_ = std::make_unique<TavrinoTray>(std::make_unique<QtNotificationAreaIcon>());
    tray_->onOptions = [this] { openOptions(); };
    tray_->onOpenMainMenu = [this] { openMainMenu(); };
    tray_->onSyncNow = [this] { syncNow(); };
    tray_->onLeftClick = [this] { bringWindowsToFront(); };
    tray_->onProxyAuthorizationRequest = [this] { onServiceProxyAuthorizationRequest(); };
    tray_->onCheckForUpdates = [] { AutoUpdater::checkNow(); };
    tray_->onManageMusic = [this] { openMusic(); };
    tray_->onIconShownChanged = [this] { refreshOptionsLink(); };
    tray_->start();
}

void TavrinoClientApp::openMainMenu() {
    showMainWindow(Main);
}

void TavrinoClientApp::syncNow() {
    showMainWindow(Main, "forcesync");
}

void TavrinoClientApp::openMusic() {
    showMainWindow(Music);
}

void TavrinoClientApp::bringWindowsToFront() {
    if (CEFWebViewDialog* window = mainWindow()) {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    if (optionsDialog_ && optionsDialog_->isVisible()) {
        optionsDialog_->showNormal();
        optionsDialog_->raise();
        optionsDialog_->activateWindow();
    }
}

void TavrinoClientApp::openOptions() {
    if (!optionsDialog_ || !optionsDialog_->isVisible())
        showOptionsDialog();
    optionsDialog_->showNormal();
    optionsDialog_->raise();
    optionsDialog_->activateWindow();
}

void TavrinoClientApp::showOptionsDialog() {
    // The old dialog goes first, so that it closes only its own log-settings
    // channel, never the new dialog's.
    optionsDialog_.reset();
    optionsDialog_ = std::make_unique<OptionsDialog>();
    optionsDialog_->appliedCallback = [this] { onOptionsChanged(); };
    optionsDialog_->closedCallback = [this] { onOptionsDialogClosed(); };
}

void TavrinoClientApp::onOptionsChanged() {
    uint32_t visible = 1;
    setTrayIconVisible(
        !(Settings::instance().readRegistryDWORD(Settings::TrayIconVisibleValue, visible) && visible == 0));
    refreshOptionsLink();
    sendProxySettingsToService();
    if (optionsDialog_ && optionsDialog_->webViewProxyChanged) {
        // The web views read their proxy when the engine starts.
        showWarning(137, 138);
        if (CEFWebViewDialog* window = mainWindow()) {
            relaunchOnClose_ = true;
            window->closeWindow();
            return;
        }
        relaunch();
        QCoreApplication::quit();
    }
}

void TavrinoClientApp::setTrayIconVisible(bool visible) {
    trayIconVisible_ = visible;
    if (!tray_)
        return;
    bool done = visible ? tray_->addIcon() : tray_->removeIcon();
    if (!done)
        logInfoFormat(visible ? "%s: unable to show tray icon. code=%d, description=%s"
                              : "%s: unable to hide tray icon. code=%d, description=%s",
                      "TavrinoClientApp::setTrayIconVisible", static_cast<int>(platform::lastError()),
                      MovaroWinToolkit::GetLastErrorText().c_str());
}

bool TavrinoClientApp::connectServicePipe() {
    if (proxyChannel_ && proxyChannel_->isConnected())
        return true;
    proxyChannel_.reset();
    proxyChannel_ = std::make_unique<PipeProxySettingsMessageHandler>(0x8000, 0x8000, nullptr);
    if (!proxyChannel_->openPipe(Settings::instance().getPipeName())) {
        proxyChannel_.reset();
        return false;
    }
    TavrinoMessages::ClientMessage message;
    message.set_type(TavrinoMessages::ProxySettings);
    proxyChannel_->sendMessage(message);
    return true;
}

void TavrinoClientApp::sendProxySettingsToService() {
    connectServicePipe();
    TavrinoMessages::ProxySettingsMessage message;
    fillProxySettingsMessage(message);
    message.set_locale(LanguageHelper::GetLocaleName(
        LanguageHelper::GetSystemLanguageIfNotPreselected(Settings::instance().getLanguage())));
    if (proxyChannel_)
        proxyChannel_->sendMessage(message);
}

void TavrinoClientApp::onServiceProxyAuthorizationRequest() {
    Settings& settings = Settings::instance();
    if (settings.serviceProxyAuthFirstRequest && settings.isRememberProxyCredentials()) {
        settings.serviceProxyAuthFirstRequest = false;
        sendProxySettingsToService();
        return;
    }
    std::optional<bool> doNotAsk = settings.serviceProxyAuthDoNotAsk.load();
    if (!(doNotAsk && *doNotAsk))
        showMainWindow(ProxyAuthorization);
}

void TavrinoClientApp::exportLogs() {
    if (diagnosticGenerator_.isRunning()) {
        showWarning(134, 135);
        return;
    }
    char name[64];
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(name, sizeof(name), "Movaro Log %Y%m%d-%H%M.zip", &local);

    // The filter resource reads "<name>|<pattern>|"; the dialog takes the name.
    std::string filter = UIStrings::load(136);
    filter = filter.substr(0, filter.find('|'));
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(exportFolder() + "/" + name),
                       QString::fromStdString(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("zip");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    diagnosticGenerator_.setStatusListener(tray_ ? tray_->connectedStatusListener() : nullptr);
    diagnosticGenerator_.generate(dialog.selectedFiles().front().toStdString(), threadWindow_.get());
}

std::string TavrinoClientApp::exportFolder() {
    // A dialog given a folder that does not exist opens the working folder.
    const std::string desktop = platform::KnownFolders::desktop();
    struct stat info {};
    if (::stat(desktop.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return desktop;
    return platform::KnownFolders::home(true);
}

void TavrinoClientApp::showExportedLogs() {
    std::optional<std::string> path = diagnosticGenerator_.getLastArchivePath();
    if (!path)
        return;
    // The file manager opens the folder that holds the archive.
    std::string folder = path->substr(0, path->rfind('/') + 1);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void TavrinoClientApp::showWarning(unsigned captionId, unsigned textId) {
    QMessageBox box(QMessageBox::Warning, UIStrings::text(captionId), UIStrings::text(textId), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}
