#pragma once

#include <map>
#include <mutex>
#include <string>

#include "diagnostics/ICrashDumpSender.h"

namespace CrashDumpReporting {

// The callbacks, the user's data and the request layout of a crash upload: a
// multipart/form-data body with a crash log, the optional user id, contact
// and comment, and the three archives.
class BaseCrashDumpSender : public ICrashDumpSender {
public:
    void setSuccessCallback(SuccessCallback callback) override;
    void setFailureCallback(FailureCallback callback) override;

    virtual std::string getHttpMethod();
    virtual std::string getUserAgent();
    virtual std::string getUserId();
    virtual std::string getContact();
    virtual std::string getDescription();

    // Set while no upload runs.
    void setUserId(const std::string& userId);
    void setContact(const std::string& contact);
    void setDescription(const std::string& description);

    // Appends the multipart body and puts "Content-Type" and "Content-Length"
    // into the headers.
    void buildRequestBody(std::string& body, std::map<std::string, std::string>& headers, const std::string& package,
                          const std::string& version, const std::string& os, const std::string& date,
                          const std::string& model, const std::string& userId, const std::string& crashArchive,
                          const std::string& logsArchive, const std::string& diagnosticsArchive,
                          const std::string& exceptionText);

    static constexpr const char* Boundary = "------------------------7aced92cd8e2aa5e";

protected:
    void notifySuccess();
    void notifyFailure(const std::optional<unsigned>& status);

private:
    SuccessCallback successCallback_;
    std::mutex successLock_;
    FailureCallback failureCallback_;
    std::mutex failureLock_;
    std::string userId_;
    std::string contact_;
    std::string description_;
};

}  // namespace CrashDumpReporting
