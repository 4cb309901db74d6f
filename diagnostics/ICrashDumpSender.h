#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace CrashDumpReporting {

// Uploads one crash report and reports the outcome through exactly one of two
// callbacks, unless the upload is cancelled.
class ICrashDumpSender {
public:
    using SuccessCallback = std::function<void()>;
    using FailureCallback = std::function<void(const std::optional<unsigned>& status)>;

    virtual void setSuccessCallback(SuccessCallback callback) = 0;
    virtual void setFailureCallback(FailureCallback callback) = 0;
    // Starts the upload and returns at once.
    virtual void send(const std::string& crashArchive, const std::string& logsArchive,
                      const std::string& diagnosticsArchive, const boost::posix_time::ptime& crashTime,
                      const std::string& appName, const std::string& exceptionText) = 0;
    // Stops the upload; no callback follows.
    virtual void cancel() = 0;
    virtual ~ICrashDumpSender() = default;
};

}  // namespace CrashDumpReporting
