#pragma once

#include "app/CommandLineParser.h"
#include "diagnostics/DiagnosticGenerator.h"
#include "platform/UnplannedExit.h"
#include "webview/ClientApp.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CEFWebViewDialog;
class CSystemTray;
class CrashReporting;
class MusicFeature;
class OptionsDialog;
class PipeProxySettingsMessageHandler;
class QObject;
class QSocketNotifier;
class TavrinoTray;

namespace platform {
class InstanceSignal;
class NamedMutex;
class StopSignal;
namespace ui {
class MessageWindow;
class PowerEvents;
}  // namespace ui
}  // namespace platform

// The one application object of the desktop client, alive for the whole
// process: it owns the crash-reporting objects (built with it, so that crashes
// are captured from the start), the tray, the main window, the options
// dialog, the diagnostic log export and the application's service channel.
// It runs the start-up, the single-instance rule with the hand-off of a
// launch request to the running instance, the launch dispatch once the
// browser engine is ready, the filter of the UI thread's own messages, the
// decision to quit and the shutdown.
class TavrinoClientApp : public ClientApp {
public:
    // The UI thread's own messages (its "thread messages").
    static constexpr unsigned LogsExportedMessage = 0x800B;
    static constexpr unsigned QuitRequestMessage = 0x800C;
    // "WM_POWERBROADCAST" with its notices in wParam: suspending, resumed
    // after a critical suspend, resumed.
    static constexpr unsigned PowerBroadcastMessage = 0x0218;
    static constexpr uintptr_t SuspendNotice = 4;
    static constexpr uintptr_t ResumeCriticalNotice = 6;
    static constexpr uintptr_t ResumeNotice = 7;
    // "WM_OPEN_MOVARO_TAVRINO", the hand-off notice; wParam is the LaunchMode.
    static constexpr unsigned OpenMessage = 0xC0F1;
    static constexpr const char* OpenMessageName = "WM_OPEN_MOVARO_TAVRINO";
    static constexpr const char* SingleInstanceMutexName = "Local\\{204A13A1-D975-4209-A988-2E370C99AA59}";
    static constexpr int64_t UpgradeCheckPeriod = 2592000;
    // How long a second instance tries to reach a running one that may
    // still be starting.
    static constexpr std::chrono::seconds HandOffPatience{5};
    // How long the end waits for the threads that close the watch's
    // connections and shut the music device down: the watch may be gone.
    static constexpr std::chrono::seconds BackgroundThreadsPatience{3};
    // How long an end without windows may take for its last log lines and
    // the saves still queued (the sign-in's tokens, profile and watch).
    static constexpr std::chrono::milliseconds AbruptEndPatience{500};

    // The argument of showMainWindow.
    enum MainWindowRequest : int { Main = 1, ProxyAuthorization = 2, StoreAppUpgrade = 3, Music = 4 };

    TavrinoClientApp();
    ~TavrinoClientApp() override;

    // The whole life of the process after static construction: the engine's
    // schemes, the Qt application, InitInstance, the event loop, ExitInstance.
    // Returns the process's exit code.
    int run(int argc, char** argv);

    // Start-up steps 1 to 4, before any window system is needed: false when
    // another instance runs (the request handed over to it, or dropped for
    // "/autorun").
    bool claimInstance();
    bool InitInstance();
    void OnContextInitialized() override;
    int ExitInstance();

    bool dispatchLaunchMode(int mode, const std::string& argument);
    bool acquireSingleInstanceMutex();
    void quitWhenIdle();
    void onOptionsDialogClosed();
    void onMainWindowClosed();
    bool relaunch();

    // The application commands; a page mode is handed to the main window
    // for its next main-page load.
    void showMainWindow(int request, const std::string& pageMode = std::string());
    void createMainWindow();
    void refreshOptionsLink();
    // Whether the main page offers its own link to the options: exactly
    // while the tray's icon, and with it the tray's Options command, is not
    // on screen, be it hidden in the options or refused by a desktop
    // without a notification area.
    static bool optionsLinkVisible(const CSystemTray* tray);
    void createTray();
    void openMainMenu();
    void syncNow();
    void openMusic();
    void bringWindowsToFront();
    void openOptions();
    void showOptionsDialog();
    void onOptionsChanged();
    void setTrayIconVisible(bool visible);
    bool connectServicePipe();
    void sendProxySettingsToService();
    void onServiceProxyAuthorizationRequest();
    void exportLogs();
    void showExportedLogs();

    // Where the log export's save dialog opens: the desktop folder, or the
    // home folder where there is no desktop folder.
    static std::string exportFolder();

    // The request after the store-app check that is due every 30 days when
    // the main window is created; now in seconds since 1970.
    static int requestAfterUpgradeCheck(int request, int64_t now);

    TavrinoTray* tray() { return tray_.get(); }
    // The main window while it is open, else null.
    CEFWebViewDialog* mainWindow();
    CrashReporting& crashReporting() { return *crashReporting_; }
    // False when the end gave up waiting for the music device's threads,
    // which still use the process's static objects.
    bool backgroundThreadsEnded() const { return backgroundThreadsEnded_; }

private:
    void preTranslateMessage(unsigned code, uintptr_t wParam, intptr_t lParam);
    // The display went away while the windows run: the status the process
    // ends with at once, and the last work before: the reason logged and,
    // while every static object is there, the queued saves written.
    platform::UnplannedExit::Ending endWithoutWindows(platform::UnplannedExit::Statics statics);
    void handOff(LaunchMode mode, const std::string& argument);
    void listenForHandOffs();
    void showWarning(unsigned captionId, unsigned textId);

    std::string commandLine_;
    std::unique_ptr<CrashReporting> crashReporting_;
    std::unique_ptr<TavrinoTray> tray_;
    std::unique_ptr<OptionsDialog> optionsDialog_;
    DiagnosticGenerator diagnosticGenerator_;
    std::unique_ptr<PipeProxySettingsMessageHandler> proxyChannel_;
    std::unique_ptr<CEFWebViewDialog> mainWindow_;
    std::unique_ptr<MusicFeature> music_;
    bool mainWindowClosed_ = false;
    bool relaunchOnClose_ = false;
    bool cefInitialized_ = false;
    bool trayIconVisible_ = false;
    // The session asked the program to end, or the shutdown has begun.
    std::atomic<bool> endRequested_{false};
    bool backgroundThreadsEnded_ = true;
    std::unique_ptr<platform::NamedMutex> singleInstanceMutex_;
    std::unique_ptr<QObject> threadObject_;
    std::unique_ptr<platform::ui::MessageWindow> threadWindow_;
    std::unique_ptr<platform::InstanceSignal> instanceSignal_;
    std::unique_ptr<platform::ui::PowerEvents> powerEvents_;
    std::unique_ptr<platform::StopSignal> stopSignal_;
    std::unique_ptr<QSocketNotifier> stopNotifier_;
};
