/*
 * Stores the callbacks and user data of a crash report and lays out its HTTP body.
 * buildRequestBody appends the parts one after another through appendDisposition, then derives the
 * headers from the finished body. The two callbacks are each guarded by a mutex of their own,
 * while the user data has no lock.
 */
#include "diagnostics/BaseCrashDumpSender.h"

namespace CrashDumpReporting {

namespace {

const char* const kContentType = "application/octet-stream";

// Opens a part: delimiter, part headers and the blank line before the data. The delimiter has to
// start on a new line, and this function does not write that line break, so whoever appends a
// part's data must end it with CR LF.
void appendDisposition(std::string& body, const std::string& disposition) {
    body += "--";
    body += BaseCrashDumpSender::Boundary;
    body += "\r\nContent-Disposition: form-data; " + disposition + "\r\n";
    body += "Content-Type: ";
    body += kContentType;
    body += "\r\n\r\n";
}

}  // namespace

void BaseCrashDumpSender::setSuccessCallback(SuccessCallback callback) {
    std::lock_guard<std::mutex> guard(successLock_);
    successCallback_ = std::move(callback);
}

void BaseCrashDumpSender::setFailureCallback(FailureCallback callback) {
    std::lock_guard<std::mutex> guard(failureLock_);
    failureCallback_ = std::move(callback);
}

std::string BaseCrashDumpSender::getHttpMethod() {
    return "POST";
}

std::string BaseCrashDumpSender::getUserAgent() {
    return "Movaro Agent 1.0 Windows";
}

std::string BaseCrashDumpSender::getUserId() {
    return userId_;
}

std::string BaseCrashDumpSender::getContact() {
    return contact_;
}

std::string BaseCrashDumpSender::getDescription() {
    return description_;
}

void BaseCrashDumpSender::setUserId(const std::string& userId) {
    userId_ = userId;
}

void BaseCrashDumpSender::setContact(const std::string& contact) {
    contact_ = contact;
}

void BaseCrashDumpSender::setDescription(const std::string& description) {
    description_ = description;
}

// The callback runs with successLock_ held. It must therefore not call setSuccessCallback, which
// takes the same non-recursive mutex; another thread calling it waits until the callback returns.
// notifyFailure works the same way with failureLock_.
void BaseCrashDumpSender::notifySuccess() {
    std::lock_guard<std::mutex> guard(successLock_);
    if (successCallback_)
        successCallback_();
}

void BaseCrashDumpSender::notifyFailure(const std::optional<unsigned>& status) {
    std::lock_guard<std::mutex> guard(failureLock_);
    if (failureCallback_)
        failureCallback_(status);
}

void BaseCrashDumpSender::buildRequestBody(std::string& body, std::map<std::string, std::string>& headers,
                                           const std::string& package, const std::string& version,
                                           const std::string& os, const std::string& date, const std::string& model,
                                           const std::string& userId, const std::string& crashArchive,
                                           const std::string& logsArchive, const std::string& diagnosticsArchive,
                                           const std::string& exceptionText) {
    // The empty line after the date separates the log's fields from the exception text.
    const std::string crashLog = "Package: " + package + "\r\nVersion: " + version + "\r\nOS: " + os +
                                 "\r\nManufacturer: Movaro\r\nModel: " + model + "\r\nDate: " + date + "\r\n\r\n" +
                                 exceptionText + "\r\n";
    appendDisposition(body, "name=\"log\"; filename=\"crash.log\"");
    body += crashLog + "\r\n";
    // The id comes from the argument, not from getUserId, whereas contact and description are read
    // through their virtual getters, so a subclass can replace them. An empty value leaves its
    // part out.
    if (!userId.empty()) {
        appendDisposition(body, "name=\"userID\";");
        body += userId + "\r\n";
    }
    const std::string contact = getContact();
    if (!contact.empty()) {
        appendDisposition(body, "name=\"contact\";");
        body += contact + "\r\n";
    }
    const std::string description = getDescription();
    if (!description.empty()) {
        appendDisposition(body, "name=\"description\"; filename=\"description.txt\"");
        body += description + "\r\n";
    }
    appendDisposition(body, "name=\"attachment0\"; filename=\"crash.zip\"");
    // The three archives are appended by length, so zero bytes in them survive. Their parts are
    // written even when an archive is empty.
    body += crashArchive;
    body += "\r\n";
    appendDisposition(body, "name=\"attachment1\"; filename=\"logs.zip\"");
    body += logsArchive;
    body += "\r\n";
    appendDisposition(body, "name=\"attachment2\"; filename=\"diagnostic.zip\"");
    body += diagnosticsArchive;
    // The closing delimiter carries two more dashes after the boundary, which tells the receiver
    // that no part follows.
    body += "\r\n--";
    body += Boundary;
    body += "--\r\n";

    headers["Content-Type"] = std::string("multipart/form-data; boundary=") + Boundary;
    // Counts the whole string, including anything it held before the call, so it must come after
    // the last append, and later changes to the body would make it wrong.
    headers["Content-Length"] = std::to_string(body.size());
}

}  // namespace CrashDumpReporting
