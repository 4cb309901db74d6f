#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The facts about the computer that the program reports or acts on.
//
// The version code (the enumeration SystemInfoVersion, 0 to 90) classifies a
// Windows version; callers compare it (above 30 is Vista or later, 83 or more
// the Windows 10 family). The classification is a pure function of a version
// record. On Linux, QueryVersion() reads the kernel and the distribution
// instead: the code stays 0, the record names platform Linux and the
// description reads "<distribution> <major>.<minor>.<patch> (Build <release>)
// <64-bit|32-bit> Linux".
class SystemInfo {
public:
    // The platform identifiers of the version record; Linux is our own.
    enum Platform : uint32_t { PlatformWin32s = 0, PlatformWindows = 1, PlatformNT = 2, PlatformLinux = 3 };

    // StoreAppState: a bit set; the values produced are 0, 1, 2 and 6.
    enum StoreAppState : int {
        StoreAppNotInstalled = 0,
        StoreAppUnsupported = 1,
        StoreAppInstalled = 2,
        StoreAppLoggedIn = 4,
    };

    // What the Windows version query and its follow-up calls answer.
    struct VersionRecord {
        uint32_t platformId = PlatformNT;
        uint32_t majorVersion = 0;
        uint32_t minorVersion = 0;
        uint32_t buildNumber = 0;
        std::string servicePack;  // szCSDVersion
        uint16_t servicePackMajor = 0;
        uint16_t servicePackMinor = 0;
        uint16_t suiteMask = 0;
        uint8_t productType = 1;  // 1 workstation, 2 domain controller, 3 server
        // Whether the extended form of the query was accepted.
        bool extended = true;
        // The native processor architecture: 0 x86, 6 Itanium, 9 AMD64.
        uint16_t processorArchitecture = 0;
        // GetSystemMetrics(SM_SERVERR2) is not zero.
        bool serverR2 = false;
        // "ProductType" under HKLM "SYSTEM\CurrentControlSet\Control\ProductOptions";
        // absent when it cannot be read.
        std::optional<std::string> productOptionsType;
        // The hotfix key Q246009 exists (NT 4.0 Service Pack 6a).
        bool hotfixQ246009 = false;
        // GetProductInfo's edition type; absent when the call is missing or fails.
        std::optional<uint32_t> editionType;
        // The distribution's name, for platform Linux.
        std::string productName;
    };

    SystemInfo() = default;
    virtual ~SystemInfo() = default;

    // Reads the facts of this computer and classifies them.
    bool QueryVersion();
    // Classifies the record: fills the code and the service-pack text. False
    // when, without the extended record, the product type is absent; the code
    // then keeps what it had reached.
    bool QueryVersion(const VersionRecord& record);

    int versionCode() const { return versionCode_; }
    const std::string& servicePackText() const { return servicePackText_; }
    const VersionRecord& record() const { return record_; }
    // The one-line description of this instance.
    std::string Description() const;

    // The description of the process-wide instance, queried once.
    static std::string GetOSDescription();
    // The name of a version code ("Windows 10", "Windows 95 " ...).
    static std::string VersionName(int code);
    // The machine's identifier; empty when unavailable.
    static std::string GetMachineGuid();
    // The names of the devices, one per line ("\r\n").
    static std::string GetDeviceTree();
    // The program's version, "%d.%d.%d.%d".
    static std::string GetModuleVersion();
    // The store app's state on this computer.
    static int GetStoreAppState();
    // The state for a version code and a local application data folder: 1 below
    // 83; otherwise 2 when "Packages/Movaro.Movaro_*/LocalState" is a folder,
    // 6 when it also holds a file "Login.lock"; 0 without them.
    static int StoreAppStateFor(int versionCode, const std::string& localAppDataFolder);
    static std::string StoreAppStateName(int state);

private:
    int versionCode_ = 0;
    std::string servicePackText_;
    VersionRecord record_;
};
