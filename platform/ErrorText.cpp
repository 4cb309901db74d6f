/*
 * Keeps a last error per thread in Windows numbering, and turns errno values into such codes and
 * codes into text. Both directions read one table, kErrors: errorFromErrno searches it by errno
 * value, errorText by code. An errno value found in neither kErrors nor the aliases travels inside
 * the code behind ApplicationBit, so that errorText can unpack it and still get strerror's text.
 * The tables are constant and the last error is thread_local, so no lock is needed.
 */
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Starts as Success in each thread. A failure recorded on a worker is not visible to the thread
// that started it and has to be handed over as a value.
thread_local uint32_t threadLastError = WinError::Success;

// A Windows code and the errno value it stands for on Linux (its text comes
// from strerror), or our own text where Linux has no counterpart.
struct ErrorEntry {
    uint32_t code;
    // 0 marks a code without an errno counterpart; such a row needs a text of its own, or
    // errorText would ask strerror about 0.
    int errnoValue;
    // Null sends errorText to strerror; a text given here wins over errnoValue.
    const char* text;
};

// Both searches take the first matching row, so a code or a nonzero errno value should stand here
// once. FileExists has 0 rather than EEXIST, which leaves EEXIST to AlreadyExists (183) whatever
// the order of the rows.
constexpr ErrorEntry kErrors[] = {
    {WinError::Success, 0, "The operation completed successfully."},
    {WinError::FileNotFound, ENOENT, nullptr},
    {WinError::PathNotFound, ENOTDIR, nullptr},
    {WinError::AccessDenied, EACCES, nullptr},
    {WinError::InvalidHandle, EBADF, nullptr},
    {WinError::NotEnoughMemory, ENOMEM, nullptr},
    {WinError::InvalidData, 0, "The data is invalid."},
    {WinError::FileExists, 0, "The file exists."},
    {WinError::InvalidParameter, EINVAL, nullptr},
    {WinError::BrokenPipe, EPIPE, nullptr},
    {WinError::DiskFull, ENOSPC, nullptr},
    {WinError::InsufficientBuffer, 0, "The data area passed to a system call is too small."},
    {WinError::AlreadyExists, EEXIST, nullptr},
    {WinError::FilenameExceedsRange, ENAMETOOLONG, nullptr},
    {WinError::BadPipe, 0, "The pipe state is invalid."},
    {WinError::PipeBusy, 0, "All pipe instances are busy."},
    {WinError::NoData, 0, "The pipe is being closed."},
    {WinError::PipeNotConnected, 0, "No process is on the other end of the pipe."},
    {WinError::MoreData, 0, "More data is available."},
    {WinError::WaitTimeout, 0, "The wait operation timed out."},
    {WinError::OperationAborted, ECANCELED, nullptr},
    {WinError::IoIncomplete, 0, "Overlapped I/O event is not in a signaled state."},
    {WinError::IoPending, 0, "Overlapped I/O operation is in progress."},
    {WinError::ServiceAlreadyRunning, 0, "An instance of the service is already running."},
    {WinError::ServiceDisabled, 0, "The service cannot be started because it is disabled."},
    {WinError::ServiceDoesNotExist, 0, "The specified service does not exist as an installed service."},
    {WinError::ServiceNotActive, 0, "The service has not been started."},
    {WinError::UnknownProperty, 0, "Unknown property."},
    {WinError::InvalidState, 0, "The group or resource is not in the correct state to perform the requested operation."},
    {WinError::NoNotificationArea, 0, "The desktop has no notification area (system tray) to show the icon in."},
    {WinError::InternetOutOfHandles, 0, "No more Internet handles can be allocated."},
    {WinError::InternetTimeout, 0, "The operation timed out."},
    {WinError::InternetExtendedError, 0, "The server returned extended information."},
    {WinError::InternetInternalError, 0, "An internal error occurred in the Internet layer."},
    {WinError::InternetInvalidUrl, 0, "The URL is invalid."},
    {WinError::InternetUnrecognizedScheme, 0, "The URL does not use a recognized protocol."},
    {WinError::InternetNameNotResolved, 0, "The server name or address could not be resolved."},
    {WinError::InternetProtocolNotFound, 0, "A protocol with the required capabilities was not found."},
    {WinError::InternetInvalidOption, 0, "The option is invalid."},
    {WinError::InternetShutdown, 0, "The Internet support is being shut down or unloaded."},
    {WinError::InternetIncorrectUserName, 0, "The request to connect and log on to the server could not be completed because the supplied user name is incorrect."},
    {WinError::InternetIncorrectPassword, 0, "The request to connect and log on to the server could not be completed because the supplied password is incorrect."},
    {WinError::InternetLoginFailure, 0, "The request to connect to and log on to the server failed."},
    {WinError::InternetInvalidOperation, 0, "The requested operation is invalid."},
    {WinError::InternetOperationCancelled, 0, "The operation was canceled."},
    {WinError::InternetIncorrectHandleType, 0, "The type of handle supplied is incorrect for this operation."},
    {WinError::InternetIncorrectHandleState, 0, "The requested operation cannot be carried out because the handle supplied is not in the correct state."},
    {WinError::InternetItemNotFound, 0, "The requested item could not be located."},
    {WinError::InternetCannotConnect, 0, "A connection with the server could not be established."},
    {WinError::InternetConnectionAborted, 0, "The connection with the server was terminated abnormally."},
    {WinError::InternetConnectionReset, 0, "The connection with the server was reset."},
    {WinError::InternetForceRetry, 0, "The request must be resent."},
    {WinError::InternetInvalidProxyRequest, 0, "The request to the proxy was invalid."},
    {WinError::InternetSecCertDateInvalid, 0, "The date in the certificate is invalid or has expired."},
    {WinError::InternetSecCertCnInvalid, 0, "The host name in the certificate is invalid or does not match."},
    {WinError::InternetClientAuthCertNeeded, 0, "A certificate is required to complete client authentication."},
    {WinError::InternetInvalidCa, 0, "The certificate authority is invalid or incorrect."},
    {WinError::InternetSecCertErrors, 0, "One or more errors were found in the certificate."},
    {WinError::HttpHeaderNotFound, 0, "The requested header was not found."},
    {WinError::HttpDownlevelServer, 0, "The server did not return any headers."},
    {WinError::HttpInvalidServerResponse, 0, "The server response could not be parsed."},
    {WinError::HttpInvalidHeader, 0, "The supplied header is invalid."},
    {WinError::HttpInvalidQueryRequest, 0, "The request for a HTTP header is invalid."},
    {WinError::HttpHeaderAlreadyExists, 0, "The HTTP header already exists."},
    {WinError::HttpRedirectFailed, 0, "The HTTP redirect request failed."},
    {WinError::InternetSecurityChannelError, 0, "An error occurred in the secure channel support."},
    {WinError::HttpNotRedirected, 0, "The HTTP request was not redirected."},
    {WinError::InternetDisconnected, 0, "The Internet connection has been lost."},
    {WinError::InternetServerUnreachable, 0, "The Web site or server indicated is unreachable."},
    {WinError::InternetProxyServerUnreachable, 0, "The designated proxy server cannot be reached."},
    {WinError::InternetSecInvalidCert, 0, "The certificate is invalid."},
    {WinError::InternetSecCertRevoked, 0, "The certificate has been revoked."},
    {WinError::InternetNotInitialized, 0, "The Internet support has not been initialized."},
    {WinError::InternetDecodingFailed, 0, "The content could not be decoded."},
};

// errno values that stand for a Windows code other than the one of the table
// above (EPERM and EACCES are both access denied).
struct ErrnoAlias {
    int errnoValue;
    uint32_t code;
};

// EPERM has no row in kErrors, so without this entry it would become 0x20000001 instead of
// AccessDenied (5). The way back is not symmetrical: errorText(5) gives the text of EACCES, not
// that of EPERM.
constexpr ErrnoAlias kErrnoAliases[] = {
    {EPERM, WinError::AccessDenied},
};

// The result points into the constant table, so it stays valid and is not to be freed; null means
// that no row has the code.
const ErrorEntry* findEntry(uint32_t code) {
    for (const ErrorEntry& entry : kErrors)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

std::string systemText(int errnoValue) {
    char buffer[256];
    // The GNU strerror_r, which returns its text (possibly a static one).
    const char* text = ::strerror_r(errnoValue, buffer, sizeof(buffer));
    // The text is read through the returned pointer because buffer may be left unfilled, and
    // copied because buffer ends with this function.
    return text ? std::string(text) : std::string();
}

}  // namespace

void setLastError(uint32_t code) {
    threadLastError = code;
}

uint32_t lastError() {
    return threadLastError;
}

// Tries the aliases, then the table, then packs the value. On Linux ENOENT (2) gives FileNotFound
// (2), EPIPE (32) gives BrokenPipe (109), and EAGAIN (11), which is in neither list, gives
// 0x2000000B.
uint32_t errorFromErrno(int errnoValue) {
    // In the table 0 means "no errno counterpart", so it is answered before the search; the result
    // then does not depend on the Success row standing first.
    if (errnoValue == 0)
        return WinError::Success;
    for (const ErrnoAlias& alias : kErrnoAliases)
        if (alias.errnoValue == errnoValue)
            return alias.code;
    for (const ErrorEntry& entry : kErrors)
        if (entry.errnoValue == errnoValue)
            return entry.code;
    // The errno value has to stay below 0x10000 to keep clear of our own codes, such as
    // NoNotificationArea (0x20010000).
    return WinError::ApplicationBit | static_cast<uint32_t>(errnoValue);
}

// Passing 0 stores Success and so wipes an earlier failure.
void setLastErrorFromErrno(int errnoValue) {
    setLastError(errorFromErrno(errnoValue));
}

// Both ends count, and the range decides, not the table: 12010 answers true although errorText has
// no text for it.
bool isInternetError(uint32_t code) {
    return code >= WinError::InternetFirst && code <= WinError::InternetLast;
}

std::string errorText(uint32_t code) {
    // The table goes first because NoNotificationArea also carries ApplicationBit; unpacked as an
    // errno value, it would ask strerror about 65536.
    if (const ErrorEntry* entry = findEntry(code))
        return entry->text ? std::string(entry->text) : systemText(entry->errnoValue);
    // Undoes the packing of errorFromErrno: 0x2000000B becomes 11 again. The bit alone holds no
    // errno value and ends in the empty string, as does a code such as 1 with neither a row nor
    // the bit.
    if ((code & WinError::ApplicationBit) != 0 && (code & ~WinError::ApplicationBit) != 0)
        return systemText(static_cast<int>(code & ~WinError::ApplicationBit));
    return std::string();
}

}  // namespace platform
