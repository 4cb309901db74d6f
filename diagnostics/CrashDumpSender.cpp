/*
 * Builds one HTTP request from the crash archives, the crash facts and the settings, and sends it
 * asynchronously. send returns before the upload is over; the connection's callbacks later turn
 * the outcome into notifySuccess or notifyFailure, which reach the callbacks registered with the
 * base class.
 */
#include "diagnostics/CrashDumpSender.h"

#include <chrono>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "net/WinInetProxySettings.h"
#include "settings/Settings.h"
#include "toolkit/SystemInfo.h"

namespace CrashDumpReporting {

CrashDumpSender::CrashDumpSender(std::shared_ptr<TavrinoLogging::ITextLogger> logger) : logger_(std::move(logger)) {
    // The callbacks capture this and are in place before a request can be started.
    connection_.SetResponseCallback(
        [this](const std::string& body, const std::optional<unsigned>& status, const std::string& headers) {
            onResponse(body, status, headers);
        });
    connection_.SetErrorCallback([this](const std::optional<unsigned>& status) { onError(status); });
    connection_.SetLogger(logger_);
}

// Members are destroyed in reverse order of declaration, so the connection goes before the logger
// it was given.
CrashDumpSender::~CrashDumpSender() = default;

void CrashDumpSender::send(const std::string& crashArchive, const std::string& logsArchive,
                           const std::string& diagnosticsArchive, const boost::posix_time::ptime& crashTime,
                           const std::string& appName, const std::string& exceptionText) {
    Settings& settings = Settings::instance();
    MovaroWinToolkit::HttpConnection::Request request;
    buildRequestBody(request.body, request.headers, settings.getBundleId(), SystemInfo::GetModuleVersion(),
                     SystemInfo::GetOSDescription(), boost::posix_time::to_simple_string(crashTime), appName,
                     getUserId(), crashArchive, logsArchive, diagnosticsArchive, exceptionText);
    request.method = getHttpMethod();
    request.url = settings.getCrashUploadURL();
    request.userAgent = getUserAgent();
    // Proxy and time-out are applied at each send, before the request starts, so an upload uses
    // the values that hold at that moment.
    applyWebViewProxySettings(connection_);
    connection_.SetRequestTimeout(std::chrono::seconds(settings.getCrashReportRequestTimeout()));
    connection_.SendRequestAsync(request);
}

void CrashDumpSender::cancel() {
    connection_.Cancel();
}

void CrashDumpSender::onResponse(const std::string&, const std::optional<unsigned>& status, const std::string&) {
    // A missing status or 0 stands for no answer and is passed on as a failure.
    if (status && *status != 0)
        notifySuccess();
    else
        notifyFailure(status);
}

void CrashDumpSender::onError(const std::optional<unsigned>& status) {
    notifyFailure(status);
}

}  // namespace CrashDumpReporting
