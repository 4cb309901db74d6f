/*
 * Classifies a version record as an integer code plus a build text, and derives a one-line
 * description and a store app state from them. QueryVersion(record) stores the record, then picks
 * a branch by platform; for NT a base code passes through a refining step and, from major version
 * 6 on, an edition step. Each step takes the code reached so far and returns it when it knows
 * nothing more exact, so the steps must keep their order. Description() reads the stored results
 * and is meaningful only after a query. The helpers at the top hold no state and work only on
 * their arguments and the tables.
 */
#include "toolkit/SystemInfo.h"

#include "platform/KnownFolders.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr uint8_t kWorkstation = 1;
constexpr uint8_t kDomainController = 2;
constexpr uint8_t kServer = 3;
constexpr uint16_t kSuiteEnterprise = 0x0002;
constexpr uint16_t kSuiteDatacenter = 0x0080;
constexpr uint16_t kSuitePersonal = 0x0200;
constexpr uint16_t kSuiteBlade = 0x0400;
constexpr uint16_t kSuiteHomeServer = 0x8000;
constexpr uint16_t kArchitectureItanium = 6;
constexpr uint16_t kArchitectureAmd64 = 9;
// Looked up only after both edition tables have failed to match; it selects the remap table, which
// works on the code already reached instead of on the edition.
constexpr uint32_t kProductUnlicensed = 0xABCDABCD;

// Client editions by version column: 6.0, minor 1, minor 2, minor 3, minor 4 or 10.0.
// 0 leaves the code unchanged.
struct ClientEdition {
    uint32_t type;
    int codes[5];
};

// Types 2 and 5 share all their codes, as do 6 and 16, so a code cannot be turned back into one
// edition type. In the last column type 3 gives 88 as well.
constexpr ClientEdition kClientEditions[] = {
    {1, {33, 57, 68, 69, 85}},   // ultimate
    {2, {37, 61, 76, 77, 88}},   // home basic
    {5, {37, 61, 76, 77, 88}},   // home basic N
    {3, {38, 62, 78, 79, 88}},   // home premium
    {4, {35, 59, 72, 73, 87}},   // enterprise
    {6, {34, 58, 70, 71, 86}},   // business
    {16, {34, 58, 70, 71, 86}},  // business N
    {11, {39, 63, 80, 81, 0}},   // starter
};

struct ServerEdition {
    uint32_t type;
    int code;
};

// Server editions have no version column: the type alone fixes the code, and it replaces whatever
// the earlier steps found.
constexpr ServerEdition kServerEditions[] = {
    {7, 51}, {8, 48}, {10, 44}, {12, 47}, {13, 50}, {14, 43}, {15, 45}, {17, 52},
};

struct Remap {
    int from;
    int to;
};

// Keyed by the code that the earlier steps produced. A 6.1 workstation arrives with 55 and leaves
// with 56; a code without an entry stays as it is.
constexpr Remap kUnlicensedRemaps[] = {
    {31, 32}, {36, 32}, {40, 41}, {42, 41}, {46, 41}, {55, 56}, {64, 66}, {65, 67}, {83, 84},
};

bool is(const SystemInfo::VersionRecord& r, uint32_t major, uint32_t minor) {
    return r.majorVersion == major && r.minorVersion == minor;
}

// Only the first argument is folded, so the second must be written in upper case or nothing
// containing letters can match. Letters outside a-z are compared byte for byte.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    std::string upper = a;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper == b;
}

int windows9xCode(const SystemInfo::VersionRecord& r) {
    if (r.majorVersion != 4)
        return 0;
    // The release letter is the second character of the text: " B" with version 4.0 gives 2, " A"
    // with 4.10 gives 4. Text shorter than two characters counts as having no letter.
    const char second = r.servicePack.size() > 1 ? r.servicePack[1] : '\0';
    switch (r.minorVersion) {
    case 0:
        return second == 'B' || second == 'C' ? 2 : 1;
    case 10:
        return second == 'A' ? 4 : 3;
    case 90:
        return 5;
    default:
        return 0;
    }
}

// Gives the code that the version numbers and a few flags allow; the refining steps fall back on
// it. An unlisted version gives 6 up to major 4 and 0 above that.
int ntBaseCode(const SystemInfo::VersionRecord& r) {
    const bool workstation = r.productType == kWorkstation;
    if (is(r, 6, 0))
        return workstation ? 31 : 40;
    if (is(r, 6, 1))
        return workstation ? 55 : 53;
    if (is(r, 6, 2))
        return workstation ? 64 : 82;
    if (is(r, 6, 3))
        return workstation ? 65 : 0;
    if (is(r, 6, 4) || is(r, 10, 0))
        return workstation ? 83 : 89;
    if (is(r, 5, 2)) {
        // This test has to come before the architecture and R2 tests, because a home server also
        // reports version 5.2 and would otherwise get 19, 30 or 20.
        if (r.suiteMask == kSuiteHomeServer)
            return 54;
        if (workstation && r.processorArchitecture == kArchitectureAmd64)
            return 19;
        return r.serverR2 ? 30 : 20;
    }
    if (is(r, 5, 1))
        return 16;
    if (is(r, 5, 0))
        return 11;
    return r.majorVersion <= 4 ? 6 : 0;
}

// The product type and suites of the extended record refine the base code.
int ntExtendedCode(const SystemInfo::VersionRecord& r, int code) {
    // Masks can carry both bits, so datacenter is tested before enterprise wherever the two
    // compete: 0x0082 on a 5.0 server gives 14, not 15.
    const bool datacenter = (r.suiteMask & kSuiteDatacenter) != 0;
    const bool enterprise = (r.suiteMask & kSuiteEnterprise) != 0;
    if (r.productType == kWorkstation) {
        // The base code already tells the 64-bit workstation apart (19 for 5.2), so the 32-bit
        // cases below must not overwrite it.
        if (r.processorArchitecture == kArchitectureAmd64)
            return code;
        const bool personal = (r.suiteMask & kSuitePersonal) != 0;
        if (r.majorVersion == 4)
            return 8;
        if (r.majorVersion == 5 && r.minorVersion == 1)
            return personal ? 17 : 18;
        if (r.majorVersion == 5 && r.minorVersion == 0 && !personal)
            return 12;
        if (is(r, 6, 0) && personal)
            return 36;
        return code;
    }
    // A product type outside the three known values says nothing about the role, so the base code
    // stands.
    if (r.productType != kDomainController && r.productType != kServer)
        return code;
    if (is(r, 6, 0))
        return datacenter ? 46 : enterprise ? 42 : 40;
    if (is(r, 5, 2)) {
        if (r.processorArchitecture == kArchitectureItanium)
            return datacenter ? 26 : enterprise ? 25 : 24;
        if (r.processorArchitecture == kArchitectureAmd64)
            return datacenter ? 29 : enterprise ? 28 : 27;
        // Blade is recognised only when it is the sole suite bit, after the two larger suites have
        // been ruled out.
        return datacenter ? 22 : enterprise ? 21 : r.suiteMask == kSuiteBlade ? 23 : 20;
    }
    if (is(r, 5, 0))
        return datacenter ? 14 : enterprise ? 15 : 13;
    return enterprise ? 10 : 9;
}

// Without the extended record, the product options in the registry tell
// workstation from server.
int ntProductOptionsCode(const SystemInfo::VersionRecord& r, const std::string& type, int code) {
    const bool old = r.majorVersion <= 4;
    if (equalsIgnoringCase(type, "WINNT"))
        return old ? 8 : code;
    if (equalsIgnoringCase(type, "LANMANNT"))
        return is(r, 5, 2) ? 20 : is(r, 5, 0) ? 13 : old ? 9 : code;
    if (equalsIgnoringCase(type, "SERVERNT"))
        return is(r, 5, 2) ? 21 : is(r, 5, 0) ? 15 : old ? 10 : code;
    return code;
}

// The version picks a column, then the client table, the server table and the remaps are tried in
// that order. Version 6.1 with type 4 uses column 1 and gives 59. Version 10.0 with type 11 finds
// 0 in column 4 and keeps the code it came with. A version without a column, such as 6.5, also
// keeps it.
int editionCode(const SystemInfo::VersionRecord& r, uint32_t edition, int code) {
    int column = -1;
    if (is(r, 6, 0))
        column = 0;
    else if (r.minorVersion >= 1 && r.minorVersion <= 3)
        column = static_cast<int>(r.minorVersion);
    else if (r.minorVersion == 4 || is(r, 10, 0))
        column = 4;
    if (column < 0)
        return code;
    for (const ClientEdition& client : kClientEditions)
        if (client.type == edition)
            return client.codes[column] != 0 ? client.codes[column] : code;
    for (const ServerEdition& server : kServerEditions)
        if (server.type == edition)
            return server.code;
    if (edition == kProductUnlicensed)
        for (const Remap& remap : kUnlicensedRemaps)
            if (remap.from == code)
                return remap.to;
    return code;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder. A failed call, for a
    // missing path or one that cannot be searched, counts as no.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The store app's package folder: the first "Movaro.Movaro_*" folder in
// Packages, compared without regard to case as the Windows file search does.
std::string findStorePackageFolder(const std::string& localAppData) {
    const std::string packages = localAppData + "/Packages";
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(packages.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (::fnmatch("Movaro.Movaro_*", entry->d_name, FNM_CASEFOLD) == 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    // readdir returns names in no set order; sorting makes the choice the same on each call when
    // several folders match. The order is by byte value, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    // The pattern also matches plain files, so the first name that is really a folder wins. An
    // empty result means that there was none or that Packages could not be opened.
    for (const std::string& name : names)
        if (isDirectory(packages + "/" + name))
            return packages + "/" + name;
    return std::string();
}

}  // namespace

// Builds a record from the running kernel and hands it to the classifying overload. If the kernel
// cannot be read, the object keeps its earlier contents.
bool SystemInfo::QueryVersion() {
    VersionRecord record;
    platform::SystemInfo::KernelVersion kernel;
    if (!platform::SystemInfo::kernelVersion(kernel))
        return false;
    record.platformId = PlatformLinux;
    record.majorVersion = static_cast<uint32_t>(kernel.major);
    record.minorVersion = static_cast<uint32_t>(kernel.minor);
    record.buildNumber = static_cast<uint32_t>(kernel.patch);
    // The Linux branch prints this field as the build, so the full release string travels in it.
    record.servicePack = kernel.release;
    // The AMD64 number stands for any 64-bit kernel here; Description() uses the field only to
    // choose between "64-bit" and "32-bit".
    record.processorArchitecture = kernel.is64Bit ? kArchitectureAmd64 : 0;
    record.productName = platform::SystemInfo::distributionName();
    return QueryVersion(record);
}

bool SystemInfo::QueryVersion(const VersionRecord& record) {
    // Clearing the old results first keeps a reused object from showing the code or text of an
    // earlier record when a branch below sets neither.
    versionCode_ = 0;
    servicePackText_.clear();
    record_ = record;
    const VersionRecord& r = record_;

    switch (r.platformId) {
    case PlatformWin32s:
        versionCode_ = 90;
        break;
    case PlatformWindows:
        versionCode_ = windows9xCode(r);
        break;
    case PlatformLinux:
        servicePackText_ = "(Build " + r.servicePack + ")";
        break;
    case PlatformNT: {
        versionCode_ = ntBaseCode(r);
        if (r.extended) {
            versionCode_ = ntExtendedCode(r, versionCode_);
        } else {
            // The record, the base code and an empty service-pack text remain in the object at
            // this point; the edition step is skipped too.
            if (!r.productOptionsType)
                return false;
            versionCode_ = ntProductOptionsCode(r, *r.productOptionsType, versionCode_);
        }
        char text[192];
        // Only the low 16 bits go into the text: 0x04000565 prints as build 1381.
        const unsigned build = r.buildNumber & 0xFFFF;
        // Service Pack 6 and 6a report the same text, so the hotfix flag is what separates them.
        if (is(r, 4, 0) && equalsIgnoringCase(r.servicePack, "SERVICE PACK 6") && r.hotfixQ246009)
            std::snprintf(text, sizeof(text), "Service Pack 6a (Build %u)", build);
        else
            std::snprintf(text, sizeof(text), "%s (Build %u)", r.servicePack.c_str(), build);
        servicePackText_ = text;
        break;
    }
    default:
        break;
    }

    // This runs last because the remaps depend on the finished code. Kernel versions also reach
    // major 6, so Linux is left out to keep its code at 0.
    if (r.platformId != PlatformLinux && r.majorVersion >= 6 && r.editionType)
        versionCode_ = editionCode(r, *r.editionType, versionCode_);
    return true;
}

// Joins the stored results. A 5.1.2600 x86 workstation with the extended record, no suite bits and
// "Service Pack 2" goes from code 16 to 18 and reads "Windows XP 5.1.2600 Service Pack 2 (Build
// 2600) 32-bit NT".
std::string SystemInfo::Description() const {
    const VersionRecord& r = record_;
    std::string name = VersionName(versionCode_);
    if (r.platformId == PlatformLinux)
        name = r.productName.empty() ? "Linux" : r.productName;
    const uint16_t architecture = r.processorArchitecture;
    const char* bits = architecture == 6 || architecture == 7 || architecture == 9 ? "64-bit" : "32-bit";
    const char* platform = r.platformId == PlatformNT        ? "NT"
                           : r.platformId == PlatformWindows ? "Windows"
                           : r.platformId == PlatformWin32s  ? "Win32s"
                           : r.platformId == PlatformLinux   ? "Linux"
                                                             : "(unknown platform)";
    // snprintf cuts a longer description at 511 characters instead of writing past the buffer.
    char text[512];
    std::snprintf(text, sizeof(text), "%s %d.%d.%d %s %s %s", name.c_str(), static_cast<int>(r.majorVersion),
                  static_cast<int>(r.minorVersion), static_cast<int>(r.buildNumber), servicePackText_.c_str(), bits,
                  platform);
    return text;
}

std::string SystemInfo::GetOSDescription() {
    // Queried once: the description reflects the start of the process.
    static const SystemInfo instance = [] {
        SystemInfo info;
        info.QueryVersion();
        return info;
    }();
    return instance.Description();
}

// Codes without a range, namely 0, 6 and 11 within 0 to 90, and anything outside that span give
// "Windows Unknown".
std::string SystemInfo::VersionName(int code) {
    struct Range {
        int first;
        int last;
        const char* name;
    };
    static const Range kNames[] = {
        {1, 2, "Windows 95 "},
        {3, 4, "Windows 98"},
        {5, 5, "Windows Millennium"},
        {7, 7, "Windows NT 3.51"},
        {8, 10, "Windows NT 4.0"},
        {12, 15, "Windows 2000"},
        {16, 18, "Windows XP"},
        {19, 19, "Windows XP x64"},
        {20, 23, "Windows Server 2003"},
        {24, 26, "Windows Server 2003 for Itanium64"},
        {27, 29, "Windows Server 2003 for AMD64"},
        {30, 30, "Windows Server 2003 R2"},
        {31, 39, "Windows Vista"},
        {40, 52, "Windows Server 2008"},
        {53, 53, "Windows Server 2008 R2"},
        {54, 54, "Windows Home Server"},
        {55, 63, "Windows 7"},
        {82, 82, "Windows Server 2012"},
        {83, 88, "Windows 10"},
        {89, 89, "Windows Server 2016"},
        {90, 90, "Windows 32s"},
    };
    // Both versions are interleaved in this span, as in columns 2 and 3 of the client table: 72 is
    // Windows 8 and 73 is Windows 8.1. Code 82 belongs to a server and must stay outside.
    if (code >= 64 && code <= 81)
        return code % 2 == 0 ? "Windows 8" : "Windows 8.1";
    for (const Range& range : kNames)
        if (code >= range.first && code <= range.last)
            return range.name;
    return "Windows Unknown";
}

std::string SystemInfo::GetMachineGuid() {
    return platform::SystemInfo::machineId();
}

std::string SystemInfo::GetDeviceTree() {
    return platform::SystemInfo::deviceTree();
}

std::string SystemInfo::GetModuleVersion() {
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", MOVARO_VERSION_MAJOR, MOVARO_VERSION_MINOR, MOVARO_VERSION_PATCH,
                  MOVARO_VERSION_TWEAK);
    return text;
}

int SystemInfo::GetStoreAppState() {
    SystemInfo info;
    info.QueryVersion();
    return StoreAppStateFor(info.versionCode(), platform::KnownFolders::localAppData());
}

// Each check needs the one before it: the version, the package folder, its LocalState folder, then
// the lock file. The last result combines two bits, 2 | 4 = 6.
int SystemInfo::StoreAppStateFor(int versionCode, const std::string& localAppDataFolder) {
    if (versionCode < 83)
        return StoreAppUnsupported;
    const std::string package = findStorePackageFolder(localAppDataFolder);
    if (package.empty())
        return StoreAppNotInstalled;
    const std::string localState = package + "/LocalState";
    if (!isDirectory(localState))
        return StoreAppNotInstalled;
    const std::string lock = localState + "/Login.lock";
    // Only the presence of the file matters, not its contents; a folder of that name does not
    // count as a login.
    if (exists(lock) && !isDirectory(lock))
        return StoreAppInstalled | StoreAppLoggedIn;
    return StoreAppInstalled;
}

std::string SystemInfo::StoreAppStateName(int state) {
    switch (state) {
    case StoreAppNotInstalled:
        return "NotInstalled";
    case StoreAppInstalled:
        return "InstalledAndNotLoggedIn";
    // The logged-in bit is accepted alone as well, although StoreAppStateFor() sets it only
    // together with the installed bit.
    case StoreAppLoggedIn:
    case StoreAppInstalled | StoreAppLoggedIn:
        return "LoggedIn";
    default:
        return "Unsupported";
    }
}
