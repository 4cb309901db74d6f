#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Windows and WinINet error codes the program logs, compares or hands to
// its callers. The thread's last error holds codes of this space, so that code
// written against Windows error numbers keeps its meaning.
namespace WinError {
constexpr uint32_t Success = 0;
constexpr uint32_t FileNotFound = 2;
constexpr uint32_t PathNotFound = 3;
constexpr uint32_t AccessDenied = 5;
constexpr uint32_t InvalidHandle = 6;
constexpr uint32_t NotEnoughMemory = 8;
constexpr uint32_t InvalidData = 13;
constexpr uint32_t FileExists = 80;
constexpr uint32_t InvalidParameter = 87;
constexpr uint32_t BrokenPipe = 109;
constexpr uint32_t DiskFull = 112;
constexpr uint32_t InsufficientBuffer = 122;
constexpr uint32_t AlreadyExists = 183;
constexpr uint32_t FilenameExceedsRange = 206;
constexpr uint32_t BadPipe = 230;
constexpr uint32_t PipeBusy = 231;
constexpr uint32_t NoData = 232;
constexpr uint32_t PipeNotConnected = 233;
constexpr uint32_t MoreData = 234;
constexpr uint32_t WaitTimeout = 258;
constexpr uint32_t OperationAborted = 995;
constexpr uint32_t IoIncomplete = 996;
constexpr uint32_t IoPending = 997;
constexpr uint32_t ServiceAlreadyRunning = 1056;
constexpr uint32_t ServiceDisabled = 1058;
constexpr uint32_t ServiceDoesNotExist = 1060;
constexpr uint32_t ServiceNotActive = 1062;
constexpr uint32_t UnknownProperty = 1608;
constexpr uint32_t InvalidState = 5023;

// WinINet's range.
constexpr uint32_t InternetFirst = 12000;
constexpr uint32_t InternetLast = 12175;
constexpr uint32_t InternetOutOfHandles = 12001;
constexpr uint32_t InternetTimeout = 12002;
constexpr uint32_t InternetExtendedError = 12003;
constexpr uint32_t InternetInternalError = 12004;
constexpr uint32_t InternetInvalidUrl = 12005;
constexpr uint32_t InternetUnrecognizedScheme = 12006;
constexpr uint32_t InternetNameNotResolved = 12007;
constexpr uint32_t InternetProtocolNotFound = 12008;
constexpr uint32_t InternetInvalidOption = 12009;
constexpr uint32_t InternetShutdown = 12012;
constexpr uint32_t InternetIncorrectUserName = 12013;
constexpr uint32_t InternetIncorrectPassword = 12014;
constexpr uint32_t InternetLoginFailure = 12015;
constexpr uint32_t InternetInvalidOperation = 12016;
constexpr uint32_t InternetOperationCancelled = 12017;
constexpr uint32_t InternetIncorrectHandleType = 12018;
constexpr uint32_t InternetIncorrectHandleState = 12019;
constexpr uint32_t InternetItemNotFound = 12028;
constexpr uint32_t InternetCannotConnect = 12029;
constexpr uint32_t InternetConnectionAborted = 12030;
constexpr uint32_t InternetConnectionReset = 12031;
constexpr uint32_t InternetForceRetry = 12032;
constexpr uint32_t InternetInvalidProxyRequest = 12033;
constexpr uint32_t InternetSecCertDateInvalid = 12037;
constexpr uint32_t InternetSecCertCnInvalid = 12038;
constexpr uint32_t InternetClientAuthCertNeeded = 12044;
constexpr uint32_t InternetInvalidCa = 12045;
constexpr uint32_t InternetSecCertErrors = 12055;
constexpr uint32_t HttpHeaderNotFound = 12150;
constexpr uint32_t HttpDownlevelServer = 12151;
constexpr uint32_t HttpInvalidServerResponse = 12152;
constexpr uint32_t HttpInvalidHeader = 12153;
constexpr uint32_t HttpInvalidQueryRequest = 12154;
constexpr uint32_t HttpHeaderAlreadyExists = 12155;
constexpr uint32_t HttpRedirectFailed = 12156;
constexpr uint32_t InternetSecurityChannelError = 12157;
constexpr uint32_t HttpNotRedirected = 12160;
constexpr uint32_t InternetDisconnected = 12163;
constexpr uint32_t InternetServerUnreachable = 12164;
constexpr uint32_t InternetProxyServerUnreachable = 12165;
constexpr uint32_t InternetSecInvalidCert = 12169;
constexpr uint32_t InternetSecCertRevoked = 12170;
constexpr uint32_t InternetNotInitialized = 12172;
constexpr uint32_t InternetDecodingFailed = 12175;

// Windows keeps bit 29 for codes an application defines itself; an errno value
// without a Windows counterpart travels as this bit plus the errno value.
constexpr uint32_t ApplicationBit = 0x20000000;
// Our own codes lie above every errno value.
constexpr uint32_t NoNotificationArea = ApplicationBit | 0x10000;
}  // namespace WinError

// The calling thread's last error (GetLastError/SetLastError).
void setLastError(uint32_t code);
uint32_t lastError();

// The Windows code for an errno value: the matching Windows code where one
// exists (ENOENT is 2, EEXIST is 183, ...), else ApplicationBit | errnoValue.
uint32_t errorFromErrno(int errnoValue);
// setLastError(errorFromErrno(errnoValue)).
void setLastErrorFromErrno(int errnoValue);

// True for the codes of WinINet's range.
bool isInternetError(uint32_t code);

// The system's text for a code, without a line break: strerror's text for the
// codes that have an errno counterpart, our own table for the others and for
// WinINet's codes. Empty for a code nobody knows.
std::string errorText(uint32_t code);

}  // namespace platform
