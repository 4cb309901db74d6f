/*
 * Closes a client's browsers from whichever thread asks, builds the path a download is saved to,
 * and gives the optional display and load callbacks empty bodies. The main browser and the pop-up
 * list are shared state, read here under the recursive lock and copied out before use. A close
 * asked for on another thread is posted to the application's thread and does its work there.
 */
#include "webview/ClientHandler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

ClientHandler::ClientHandler() = default;

ClientHandler::~ClientHandler() = default;

std::shared_ptr<Browser> ClientHandler::GetBrowser() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return browser;
}

void ClientHandler::CloseAllBrowsers(bool force) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        // A weak reference travels with the posted call, so a handler destroyed before the event
        // loop gets there is not touched.
        std::weak_ptr<bool> alive = alive_;
        QMetaObject::invokeMethod(
            app,
            [this, alive, force] {
                if (alive.lock())
                    CloseAllBrowsers(force);
            },
            Qt::QueuedConnection);
        return;
    }
    // Copies are taken because a closing browser may call back into this client and change
    // popupBrowsers during the loop.
    std::vector<std::shared_ptr<Browser>> popups;
    std::shared_ptr<Browser> main;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        popups = popupBrowsers;
        main = browser;
    }
    for (const auto& popup : popups)
        popup->CloseBrowser(force);
    if (main)
        main->CloseBrowser(force);
}

std::string ClientHandler::GetDownloadPath(const std::string& fileName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    // The page names the file; only its last part is taken, so that the file
    // lands in the folder. A name of no file would point at the folder itself
    // or at its parent.
    QString name = QFileInfo(QString::fromStdString(fileName)).fileName();
    if (name.isEmpty() || name == "." || name == "..")
        name = DefaultDownloadName;
    return (folder + "/" + name).toStdString();
}

void ClientHandler::OnAddressChange(Browser&, bool, const std::string&) {}

void ClientHandler::OnTitleChange(Browser&, const std::string&) {}

void ClientHandler::OnLoadStart(Browser&, bool) {}

void ClientHandler::OnLoadEnd(Browser&, bool, int) {}
