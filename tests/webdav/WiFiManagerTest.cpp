/*
 * Tests the listing of wireless interfaces on two levels. The first test points the Wlan class at
 * made-up copies of the sysfs directory and the wireless status file, so its results are fixed.
 * The second calls the index-based WiFiManager functions on the real machine and checks only what
 * holds for any number of adapters. There the order of calls matters: query, enumerate, query,
 * free.
 */
#include "webdav/WiFiManager.h"

#include "platform/Wlan.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(WlanTest, ListsInterfacesFromSysfsAndTheStatusFile) {
    const std::string net = testsupport::rootPath("class/net");
    // The wireless directory is what marks wlan0. eth0 has none and must be left out, while wlp3s0
    // also has none but is found through the status file.
    std::filesystem::create_directories(net + "/wlan0/wireless");
    testsupport::writeFile(net + "/wlan0/operstate", "up\n");
    testsupport::writeFile(net + "/eth0/operstate", "up\n");
    testsupport::writeFile(net + "/wlp3s0/operstate", "dormant\n");
    const std::string status = testsupport::rootPath("wireless");
    testsupport::writeFile(status,
                           "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                           " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
                           "wlp3s0: 0000   54.  -56.  -256        0      0      0      0      0        0\n");

    platform::Wlan wlan(net, status);
    EXPECT_EQ(wlan.interfaces(), std::optional<std::vector<std::string>>({"wlan0", "wlp3s0"}));
    EXPECT_EQ(wlan.isConnected("wlan0"), std::optional<bool>(true));
    // An operstate of "dormant" counts as not connected, whereas an unknown interface gives no
    // value at all.
    EXPECT_EQ(wlan.isConnected("wlp3s0"), std::optional<bool>(false));
    EXPECT_FALSE(wlan.isConnected("wlan9"));

    EXPECT_FALSE(wlan.currentNetworkName("lo")) << "not open";
    ASSERT_TRUE(wlan.open());
    EXPECT_FALSE(wlan.currentNetworkName("lo")) << "no wireless driver behind it";

    // A missing status file only removes its names; a missing interface directory makes the whole
    // listing fail.
    EXPECT_EQ(platform::Wlan(net, testsupport::rootPath("missing")).interfaces(),
              std::optional<std::vector<std::string>>({"wlan0"}));
    EXPECT_FALSE(platform::Wlan(testsupport::rootPath("missing"), status).interfaces());

    // Names are trimmed of spaces and control characters; what still holds
    // one is no interface's name.
    testsupport::writeFile(status, "head\nhead\n \r\t: 0000\n\twlan1\r : 0000\n\x7fwlan2\x01: 0000\nwl an3: 0000\n"
                                   "wl\ran4: 0000\n\x01\x02: 0000\n");
    // wlp3s0 is gone because the status file was rewritten. wlan1 and wlan2 lose their outer
    // characters, "wl an3" and "wl\ran4" hold one inside, and the last name is empty once trimmed.
    EXPECT_EQ(platform::Wlan(net, status).interfaces(),
              std::optional<std::vector<std::string>>({"wlan0", "wlan1", "wlan2"}));
}

// Runs against this computer's adapters, of which there may be none.
TEST(WiFiManagerTest, QueriesFollowTheAdapterList) {
    char buffer[260] = {'x'};
    // Holds only before the first enumeration in the process; after FreeAllResources the same call
    // reports a bad index instead.
    EXPECT_EQ(GetCurrentNetworkName(0, buffer, sizeof(buffer)), WiFiManagerNotInitialised);
    EXPECT_EQ(CheckAdapterBusyStatus(0, 200), WiFiManagerNotInitialised);

    const uint32_t count = EnumerateAdapters();
    ASSERT_LT(count, 0x70000000u);
    // Indexes run from 0 to count - 1, so count itself is the first bad one, also when there are
    // no adapters.
    EXPECT_EQ(GetCurrentNetworkName(count, buffer, sizeof(buffer)), WiFiManagerBadIndex);
    EXPECT_EQ(CheckAdapterBusyStatus(count, 200), WiFiManagerBadIndex);
    for (uint32_t index = 0; index < count; ++index) {
        EXPECT_EQ(CheckAdapterBusyStatus(index, 3600000), WiFiManagerSuccess);
        char name[260] = {'x'};
        const uint32_t length = GetCurrentNetworkName(index, name, sizeof(name));
        // The return value is either a name length or a code; values below this constant are
        // lengths, without the terminating zero.
        if (length < WiFiManagerNotInitialised) {
            EXPECT_EQ(std::string(name).size(), length);
        }
    }

    EXPECT_EQ(FreeAllResources(), 0u);
    EXPECT_EQ(GetCurrentNetworkName(0, buffer, sizeof(buffer)), WiFiManagerBadIndex);
    // Freeing is not final: a new enumeration finds the same adapters again.
    EXPECT_EQ(EnumerateAdapters(), count);
    EXPECT_EQ(FreeAllResources(), 0u);
}

}  // namespace
