#pragma once

#include <memory>
#include <optional>
#include <string>

#include "diagnostics/BaseCrashDumpSender.h"
#include "net/HttpConnection.h"

namespace TavrinoLogging {
class ITextLogger;
}

namespace CrashDumpReporting {

// Sends one crash report to the crash-report service over its own HTTP
// connection, whose worker thread calls back. The connection logs its
// progress; the sender logs nothing itself.
class CrashDumpSender : public BaseCrashDumpSender {
public:
    explicit CrashDumpSender(std::shared_ptr<TavrinoLogging::ITextLogger> logger);
    // Cancels a running upload and joins the connection's worker.
    ~CrashDumpSender() override;

    void send(const std::string& crashArchive, const std::string& logsArchive, const std::string& diagnosticsArchive,
              const boost::posix_time::ptime& crashTime, const std::string& appName,
              const std::string& exceptionText) override;
    void cancel() override;

private:
    // Delivered only with a status that is present and not zero (a time-out
    // completes without one).
    void onResponse(const std::string& body, const std::optional<unsigned>& status, const std::string& headers);
    void onError(const std::optional<unsigned>& status);

    std::shared_ptr<TavrinoLogging::ITextLogger> logger_;
    MovaroWinToolkit::HttpConnection connection_;
};

}  // namespace CrashDumpReporting
