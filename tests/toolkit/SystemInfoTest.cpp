/*
 * Feeds hand-built version records to the classifier and checks the numeric code, name and
 * description line derived from them. Small builders make an NT or 9x record and then adjust it,
 * so a table row states just the fields that matter to it. Further tests cover what the live
 * system reports on Linux and how a store app's state is read from its package folder, where the
 * version code also has a say.
 */
#include "toolkit/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace {

using Record = SystemInfo::VersionRecord;

// The build number is 1000 unless a test overwrites it, which is why 5.1.1000 shows up in a
// description below. An architecture of 0 is described as 32-bit and 9 as 64-bit.
Record nt(uint32_t major, uint32_t minor, uint8_t productType, uint16_t architecture = 0) {
    Record r;
    r.platformId = SystemInfo::PlatformNT;
    r.majorVersion = major;
    r.minorVersion = minor;
    r.buildNumber = 1000;
    r.productType = productType;
    r.processorArchitecture = architecture;
    return r;
}

// An absent edition leaves the suite bits to decide, as in the Vista personal suite row, where
// 0x200 gives code 36.
Record with(Record r, std::optional<uint32_t> edition, uint16_t suites = 0) {
    r.editionType = edition;
    r.suiteMask = suites;
    return r;
}

// The service pack text carries its own leading space: for minor version 0, " B" turns code 1 into
// 2.
Record windows9x(uint32_t minor, const std::string& servicePack) {
    Record r;
    r.platformId = SystemInfo::PlatformWindows;
    r.majorVersion = 4;
    r.minorVersion = minor;
    r.buildNumber = 950;
    r.servicePack = servicePack;
    return r;
}

// Models a record that lacks the extended fields. The product type number is cleared, so the
// classifier has to tell workstation from server by the text in productOptionsType; nullopt means
// that this text is absent too.
Record withoutExtended(Record r, std::optional<std::string> productType) {
    r.extended = false;
    r.productType = 0;
    r.productOptionsType = productType;
    return r;
}

}  // namespace

TEST(SystemInfoTest, VersionClassification) {
    struct Case {
        const char* what;
        Record record;
        int code;
        const char* name;
    };
    Record win32s;
    win32s.platformId = SystemInfo::PlatformWin32s;
    // For version 10, edition 4 gives 87 and the unlicensed value 84, while 48 is unknown and
    // leaves 83. For server 6.3 an edition wins over the fallback: edition 7 gives 51, but without
    // one the code is 9, or 10 with suite bit 0x2.
    const Case cases[] = {
        {"10 Pro (edition 48 is not in the table)", with(nt(10, 0, 1, 9), 48u), 83, "Windows 10"},
        {"10 Enterprise", with(nt(10, 0, 1, 9), 4u), 87, "Windows 10"},
        {"10 unlicensed", with(nt(10, 0, 1, 9), 0xABCDABCDu), 84, "Windows 10"},
        // Servers of versions the refinement does not list fall to the NT 4.0 codes.
        {"10 server without edition", nt(10, 0, 3, 9), 9, "Windows NT 4.0"},
        {"home server", with(nt(5, 2, 2), std::nullopt, 0x8000), 20, "Windows Server 2003"},
        {"7 Ultimate", with(nt(6, 1, 1), 1u), 57, "Windows 7"},
        {"7 Starter", with(nt(6, 1, 1), 11u), 63, "Windows 7"},
        {"8 Enterprise", with(nt(6, 2, 1), 4u), 72, "Windows 8"},
        {"8.1 Ultimate", with(nt(6, 3, 1), 1u), 69, "Windows 8.1"},
        {"Vista Home Premium", with(nt(6, 0, 1), 3u), 38, "Windows Vista"},
        {"Vista personal suite", with(nt(6, 0, 1), std::nullopt, 0x200), 36, "Windows Vista"},
        {"Vista unlicensed", with(nt(6, 0, 1), 0xABCDABCDu), 32, "Windows Vista"},
        {"Server 2008 datacenter suite", with(nt(6, 0, 3), std::nullopt, 0x80), 46, "Windows Server 2008"},
        {"server 6.3 without edition", nt(6, 3, 3), 9, "Windows NT 4.0"},
        {"server 6.3 enterprise suite", with(nt(6, 3, 3), std::nullopt, 0x2), 10, "Windows NT 4.0"},
        {"server 6.3 standard edition", with(nt(6, 3, 3), 7u), 51, "Windows Server 2008"},
        {"XP Home", with(nt(5, 1, 1), std::nullopt, 0x200), 17, "Windows XP"},
        {"XP Professional", nt(5, 1, 1), 18, "Windows XP"},
        {"XP x64", nt(5, 2, 1, 9), 19, "Windows XP x64"},
        {"2000 Professional", nt(5, 0, 1), 12, "Windows 2000"},
        {"Server 2003 Itanium enterprise", with(nt(5, 2, 3, 6), std::nullopt, 0x2), 25,
         "Windows Server 2003 for Itanium64"},
        {"Server 2003 blade", with(nt(5, 2, 3), std::nullopt, 0x400), 23, "Windows Server 2003"},
        {"NT 4 workstation", nt(4, 0, 1), 8, "Windows NT 4.0"},
        {"Server 2003 R2, basic record", withoutExtended([] {
             Record r = nt(5, 2, 3);
             r.serverR2 = true;
             return r;
         }(), std::string("ServerNT")), 21, "Windows Server 2003"},
        {"NT 4 server, basic record", withoutExtended(nt(4, 0, 3), std::string("lanmannt")), 9, "Windows NT 4.0"},
        {"95", windows9x(0, ""), 1, "Windows 95 "},
        {"95 OSR2", windows9x(0, " B"), 2, "Windows 95 "},
        {"98 SE", windows9x(10, " A"), 4, "Windows 98"},
        {"Millennium", windows9x(90, ""), 5, "Windows Millennium"},
        {"Win32s", win32s, 90, "Windows 32s"},
        {"future NT", nt(11, 0, 1), 0, "Windows Unknown"},
    };
    for (const Case& c : cases) {
        SystemInfo info;
        // An unrecognised version is still a successful query: 11.0 returns true with code 0.
        EXPECT_TRUE(info.QueryVersion(c.record)) << c.what;
        EXPECT_EQ(info.versionCode(), c.code) << c.what;
        EXPECT_EQ(SystemInfo::VersionName(info.versionCode()), c.name) << c.what;
    }
}

TEST(SystemInfoTest, BasicRecordWithoutProductTypeFails) {
    SystemInfo info;
    // With neither product type the query fails, and the code is left at 11, which VersionName
    // calls unknown.
    EXPECT_FALSE(info.QueryVersion(withoutExtended(nt(5, 0, 3), std::nullopt)));
    EXPECT_EQ(info.versionCode(), 11);
}

TEST(SystemInfoTest, NamesOfTheGaps) {
    for (int code : {0, 6, 11, 91, -1})
        EXPECT_EQ(SystemInfo::VersionName(code), "Windows Unknown") << code;
    EXPECT_EQ(SystemInfo::VersionName(64), "Windows 8");
    EXPECT_EQ(SystemInfo::VersionName(81), "Windows 8.1");
    EXPECT_EQ(SystemInfo::VersionName(82), "Windows Server 2012");
}

TEST(SystemInfoTest, DescriptionLine) {
    SystemInfo win95;
    win95.QueryVersion(windows9x(0, ""));
    // Two spaces follow 95 because the name itself ends in one; the two after 950 surround the
    // empty service pack text.
    EXPECT_EQ(win95.Description(), "Windows 95  4.0.950  32-bit Windows");

    Record ten = nt(10, 0, 1, 9);
    ten.buildNumber = 0x12344A65;  // only the low word is the build
    SystemInfo win10;
    win10.QueryVersion(ten);
    EXPECT_EQ(win10.servicePackText(), " (Build 19045)");
    // The description prints the raw number, 0x12344A65 = 305416805, while the service pack text
    // uses 0x4A65 = 19045. That text starts with a space when no service pack is set, hence the
    // double space.
    EXPECT_EQ(win10.Description(), "Windows 10 10.0.305416805  (Build 19045) 64-bit NT");

    Record nt4 = nt(4, 0, 1);
    nt4.buildNumber = 1381;
    nt4.servicePack = "service pack 6";
    nt4.hotfixQ246009 = true;
    SystemInfo sp6a;
    sp6a.QueryVersion(nt4);
    // The hotfix flag turns the record's lower-case "service pack 6" into "Service Pack 6a".
    EXPECT_EQ(sp6a.servicePackText(), "Service Pack 6a (Build 1381)");

    Record unknown = nt(5, 1, 1);
    unknown.platformId = 7;
    SystemInfo other;
    other.QueryVersion(unknown);
    EXPECT_EQ(other.Description(), "Windows Unknown 5.1.1000  32-bit (unknown platform)");
}

TEST(SystemInfoTest, OnLinuxTheKernelAndDistributionDescribeTheSystem) {
    SystemInfo info;
    ASSERT_TRUE(info.QueryVersion());
    EXPECT_EQ(info.versionCode(), 0);
    EXPECT_TRUE(std::regex_match(info.Description(), std::regex(".+ \\d+\\.\\d+\\.\\d+ \\(Build .+\\) (64|32)-bit Linux")))
        << info.Description();
    EXPECT_EQ(SystemInfo::GetOSDescription(), info.Description());
    EXPECT_TRUE(std::regex_match(SystemInfo::GetModuleVersion(), std::regex("\\d+\\.\\d+\\.\\d+\\.\\d+")));
    EXPECT_EQ(SystemInfo::GetStoreAppState(), SystemInfo::StoreAppUnsupported);
}

TEST(SystemInfoTest, StoreAppStateFromThePackageFolder) {
    const std::string local = testsupport::rootPath("Local");
    const std::string package = local + "/Packages/movaro.movaro_8wekyb3d8bbwe";
    // Code 82, a Windows Server 2012, gives 1 while 83, a Windows 10, gives 0 for the same folder,
    // so the version alone can rule the app out.
    EXPECT_EQ(SystemInfo::StoreAppStateFor(82, local), 1);
    EXPECT_EQ(SystemInfo::StoreAppStateFor(83, local), 0);

    // A file with the package's name is no package.
    testsupport::writeFile(local + "/Packages/Movaro.Movaro_file", "");
    EXPECT_EQ(SystemInfo::StoreAppStateFor(83, local), 0);

    testsupport::writeFile(package + "/readme", "");
    // The package folder alone is not enough; without LocalState in it the app still counts as not
    // installed.
    EXPECT_EQ(SystemInfo::StoreAppStateFor(83, local), 0);

    ASSERT_EQ(::mkdir((package + "/LocalState").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((package + "/LocalState/Login.lock").c_str(), 0700), 0);
    // A directory named Login.lock is no login, so the state is 2, installed and not logged in.
    // With a regular file in its place it becomes 6.
    EXPECT_EQ(SystemInfo::StoreAppStateFor(83, local), 2);

    ASSERT_EQ(::rmdir((package + "/LocalState/Login.lock").c_str()), 0);
    testsupport::writeFile(package + "/LocalState/Login.lock", "");
    EXPECT_EQ(SystemInfo::StoreAppStateFor(88, local), 6);
}

TEST(SystemInfoTest, StoreAppStateNames) {
    const std::pair<int, const char*> names[] = {
        {0, "NotInstalled"}, {1, "Unsupported"}, {2, "InstalledAndNotLoggedIn"},
        {4, "LoggedIn"}, {6, "LoggedIn"}, {3, "Unsupported"}, {-1, "Unsupported"},
    };
    for (const auto& entry : names)
        EXPECT_EQ(SystemInfo::StoreAppStateName(entry.first), entry.second) << entry.first;
}
