#pragma once

#include <string>

namespace platform {

// What the kernel and the distribution tell about the computer, in place of
// the Windows version query, the machine GUID and the Plug and Play tree.
class SystemInfo {
public:
    struct KernelVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;
        std::string release;  // uname's release text, "6.1.0-18-amd64"
        std::string machine;  // uname's machine text, "x86_64"
        bool is64Bit = false;
    };

    // uname(); false when it fails.
    static bool kernelVersion(KernelVersion& version);
    // PRETTY_NAME of an os-release file ("Debian GNU/Linux 12 (bookworm)"),
    // else its NAME; empty when neither can be read.
    static std::string distributionName(const std::string& osReleasePath = "/etc/os-release");
    // The machine id: 32 hexadecimal digits shown in groups 8-4-4-4-12; any
    // other content as it stands, trimmed; empty when the file is missing or empty.
    static std::string machineId(const std::string& path = "/etc/machine-id");
    // The id this computer names itself by, the same in every process and
    // run: the first one used, kept in the file at keptPath (its folder
    // made) and preferred from then on, so that a machine id that appears,
    // goes, cannot be read or changes later moves nothing. The first is the
    // machine id, else an id made here in the same groups. The first process
    // to keep one wins; the others take its id. With nowhere to keep it, the
    // machine id, else the host name; empty only when there is none either.
    static std::string stableMachineId(const std::string& keptPath,
                                       const std::string& machineIdPath = "/etc/machine-id");
    // The devices below root, depth-first, each before its children, one name
    // and "\r\n" per device. A device is a folder with a "uevent" file and a
    // "subsystem" link; its name is the first readable of "product", "name",
    // "modalias", else "Unknown Device". Folders that are not devices are not
    // listed but their children are; links are not followed.
    static std::string deviceTree(const std::string& root = "/sys/devices");
    // The processors this process may run on (its affinity, as a container
    // or a pinning narrows it); at least one.
    static unsigned processorsAvailable();
};

}  // namespace platform
