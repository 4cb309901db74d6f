/*
 * Starts the servers of a music test in the order they depend on each other, points the settings
 * at the web API and collects log lines to search them for secrets. The watch has to listen before
 * the tunnel is made, which takes its port. The lines are kept in globals under one mutex, so only
 * one MusicPeers should live at a time: a second one would clear the lines of the first.
 */
#include "tests/peers/MusicPeers.h"

#include "servicelink/PipeClientLogger.h"
#include "settings/Settings.h"
#include "site/API.h"
#include "site/AuthenticationManager.h"
#include "site/MVSiteRequestHandler.h"
#include "site/WebApiSettings.h"
#include "tests/support/TestSupport.h"
#include "toolkit/LogRoute.h"

#include <mutex>

namespace testpeers {
namespace {

std::mutex linesMutex;
std::vector<std::string> lines;

void keepLine(const std::string& text, LogLevel /*level*/) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(text);
}

int everyLevel() {
    return LogLevelDebug;
}

// For the secret "abcdefghij", a line with "abcd***ghij" counts too, wherever the two ends stand
// in it. At 8 characters the ends would be the whole secret, so up to that length only the full
// text is looked for.
bool showsSecret(const std::string& line, const std::string& secret) {
    if (line.find(secret) != std::string::npos)
        return true;
    // Nor both of its ends: a masked form that shows them gives part of it away.
    return secret.size() > 8 && line.find(secret.substr(0, 4)) != std::string::npos &&
           line.find(secret.substr(secret.size() - 4)) != std::string::npos;
}

}  // namespace

MusicPeers::MusicPeers() : webApi(Site::WebApiSettings::DefaultClientCredential) {
    {
        // Emptied before the sink is set, so that no line of an earlier test stays and none of
        // this one is lost.
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.clear();
    }
    LogRoute::setSink(&keepLine);
    LogRoute::setLevelSource(&everyLevel);
}

MusicPeers::~MusicPeers() {
    // Null when only the web API was started, or when start() failed before making it.
    if (tunnel)
        tunnel->stop();
    watch.stop();
    webApi.stop();
    // Back to the route every suite has.
    PipeClientLogger::install();
    LogRoute::setLevelSource([] { return Settings::instance().getLogLevel(); });
}

bool MusicPeers::startWebApi() {
    // The certificates are the program's, made once: openssl costs more
    // than many a test's runs.
    return webApi.start(testsupport::programFolder() + "/web-api") &&
           Settings::instance().writeRegistryString(Site::WebApiSettings::HostValue, webApi.host()) &&
           Settings::instance().writeRegistryString("CACertificatesFile", webApi.caFile());
}

bool MusicPeers::start() {
    if (!startWebApi() || !watch.start())
        return false;
    tunnel = std::make_unique<PskTunnel>(watch.port(), WatchKey);
    return tunnel->start();
}

std::shared_ptr<Site::API> MusicPeers::makeApi() const {
    auto manager = std::make_shared<Site::AuthenticationManager>(
        Site::OAuth(webApi.accessToken(), webApi.refreshToken()));
    return Site::API::create(0, std::make_shared<MVSiteRequestHandler>(), manager);
}

std::string MusicPeers::watchUrl() const {
    return tunnel->baseUrl();
}

// Needs a start() that got as far as making the tunnel. The watch behind it keeps running.
void MusicPeers::loseWatch() {
    tunnel->stop();
}

bool MusicPeers::regainWatch() {
    return tunnel->start();
}

std::vector<std::string> MusicPeers::loggedLines() const {
    std::lock_guard<std::mutex> lock(linesMutex);
    return lines;
}

std::vector<std::string> MusicPeers::linesWithSecrets() const {
    std::vector<std::string> secrets = webApi.secrets();
    secrets.push_back(WatchKey);
    std::vector<std::string> found;
    std::lock_guard<std::mutex> lock(linesMutex);
    for (const std::string& line : lines) {
        for (const std::string& secret : secrets) {
            if (showsSecret(line, secret)) {
                found.push_back(line);
                // A line that shows two secrets is still listed once.
                break;
            }
        }
    }
    return found;
}

}  // namespace testpeers
