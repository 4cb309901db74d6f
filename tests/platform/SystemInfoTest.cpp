#include "platform/SystemInfo.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sched.h>
#include <unistd.h>

using platform::SystemInfo;

namespace {

// A device folder of the fake tree: a "uevent" file, a "subsystem" link and
// the given attribute files.
void makeDevice(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& attributes) {
    testsupport::writeFile(folder + "/uevent", "");
    ASSERT_EQ(::symlink("../../class", (folder + "/subsystem").c_str()), 0);
    for (const auto& attribute : attributes)
        testsupport::writeFile(folder + "/" + attribute.first, attribute.second);
}

}  // namespace

TEST(PlatformSystemInfoTest, DeviceTreeIsDepthFirstWithFallbackNames) {
    const std::string root = testsupport::rootPath("sys/devices");
    makeDevice(root + "/a-pci", {{"product", "Host Bridge\n"}});
    makeDevice(root + "/a-pci/child", {{"name", "Audio Controller"}});
    makeDevice(root + "/a-pci/child/grandchild", {{"modalias", "usb:v1234p5678"}});
    makeDevice(root + "/b-unnamed", {{"product", "  \n"}});
    // Not a device itself (no uevent), but its children are listed.
    makeDevice(root + "/c-virtual/input", {{"name", "Keyboard"}});
    testsupport::writeFile(root + "/d-no-subsystem/uevent", "");
    testsupport::writeFile(root + "/d-no-subsystem/name", "not listed");

    EXPECT_EQ(SystemInfo::deviceTree(root),
              "Host Bridge\r\nAudio Controller\r\nusb:v1234p5678\r\nUnknown Device\r\nKeyboard\r\n");
    EXPECT_EQ(SystemInfo::deviceTree(testsupport::rootPath("missing")), "");
}

TEST(PlatformSystemInfoTest, MachineIdIsShownAsAGuid) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef\n", "01234567-89ab-cdef-0123-456789abcdef"},
        {"  not-a-hex-id  \n", "not-a-hex-id"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string path = testsupport::rootPath("machine-id");
        testsupport::writeFile(path, c.content);
        EXPECT_EQ(SystemInfo::machineId(path), c.expected) << c.content;
    }
    EXPECT_EQ(SystemInfo::machineId(testsupport::rootPath("missing")), "");
}

// The id this computer names its playlists by is never empty and never
// moves: the first one used, the machine id or else one made here, is kept
// and read back by every later process, whatever the machine id does after;
// a kept id of another process that came first is taken.
TEST(PlatformSystemInfoTest, StableMachineIdIsTheFirstOneUsed) {
    const std::string machineIdText = "0123456789abcdef0123456789abcdef\n";
    const std::string machineIdShown = "01234567-89ab-cdef-0123-456789abcdef";
    enum Later { Appears, Goes, Unreadable, Changes };
    const struct {
        const char* name;
        bool machineIdFirst;
        Later later;
    } cases[] = {
        {"a made id, then the machine id appears", false, Appears},
        {"the machine id, then its file goes", true, Goes},
        {"the machine id, then its file cannot be read", true, Unreadable},
        {"the machine id, then it changes", true, Changes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = testsupport::rootPath(std::string("stable-") + std::to_string(&c - cases));
        const std::string machineId = folder + "/etc/machine-id";
        const std::string kept = folder + "/ProgramData/MovaroLumbra/machine-id";
        if (c.machineIdFirst)
            testsupport::writeFile(machineId, machineIdText);
        const std::string first = SystemInfo::stableMachineId(kept, machineId);
        ASSERT_EQ(first.size(), 36u) << first;
        if (c.machineIdFirst) {
            EXPECT_EQ(first, machineIdShown);
        }
        EXPECT_EQ(testsupport::readFile(kept), first + "\n");

        std::error_code error;
        switch (c.later) {
        case Appears:
            testsupport::writeFile(machineId, machineIdText);
            break;
        case Goes:
            std::filesystem::remove(machineId, error);
            break;
        case Unreadable:
            // A folder in its place reads as nothing, even for root.
            std::filesystem::remove(machineId, error);
            std::filesystem::create_directories(machineId, error);
            break;
        case Changes:
            testsupport::writeFile(machineId, "fedcba9876543210fedcba9876543210\n");
            break;
        }
        EXPECT_EQ(SystemInfo::stableMachineId(kept, machineId), first);
    }

    const std::string missing = testsupport::rootPath("missing");
    const std::string other = testsupport::rootPath("other/machine-id");
    testsupport::writeFile(other, "kept-by-another\n");
    EXPECT_EQ(SystemInfo::stableMachineId(other, missing), "kept-by-another");

    // Nowhere to keep one: the machine id, else the host name.
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    testsupport::writeFile(testsupport::rootPath("file"), "");
    const std::string nowhere = testsupport::rootPath("file/machine-id");
    EXPECT_EQ(SystemInfo::stableMachineId(nowhere, missing), host);
    const std::string machineId = testsupport::rootPath("machine-id");
    testsupport::writeFile(machineId, machineIdText);
    EXPECT_EQ(SystemInfo::stableMachineId(nowhere, machineId), machineIdShown);
}

TEST(PlatformSystemInfoTest, DistributionNameFromOsRelease) {
    const std::string path = testsupport::rootPath("os-release");
    testsupport::writeFile(path, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    EXPECT_EQ(SystemInfo::distributionName(path), "Debian GNU/Linux 12 (bookworm)");
    testsupport::writeFile(path, "NAME=Plain\n");
    EXPECT_EQ(SystemInfo::distributionName(path), "Plain");
    EXPECT_EQ(SystemInfo::distributionName(testsupport::rootPath("missing")), "");
}

TEST(PlatformSystemInfoTest, KernelVersionComesFromUname) {
    SystemInfo::KernelVersion version;
    ASSERT_TRUE(SystemInfo::kernelVersion(version));
    EXPECT_FALSE(version.release.empty());
    EXPECT_EQ(version.release.rfind(std::to_string(version.major) + "." + std::to_string(version.minor), 0), 0u);
}

// A process pinned to fewer processors than the machine has counts only
// those: the work it spreads must not outnumber what it may run on.
TEST(PlatformSystemInfoTest, ProcessorsAvailableFollowThePinning) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(before), &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
    const unsigned pinned = SystemInfo::processorsAvailable();
    ASSERT_EQ(::sched_setaffinity(0, sizeof(before), &before), 0);

    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(SystemInfo::processorsAvailable(), static_cast<unsigned>(CPU_COUNT(&before)));
}
