/*
 * Runs a function on a short-lived thread whose capabilities are cut first when the process is
 * root, and joins it before returning.
 */
#include "tests/support/OrdinaryUser.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace testsupport {

bool asOrdinaryUser(const std::function<void()>& body) {
    // Stays true for a user other than root, who has nothing to drop.
    bool dropped = true;
    std::thread thread([&] {
        if (::geteuid() == 0) {
            struct {
                uint32_t version;
                int pid;
            } header{0x20080522, 0};  // the third version of the capability sets: two words each
            struct {
                uint32_t effective, permitted, inheritable;
            } sets[2] = {};
            constexpr uint32_t DacOverride = 1u << 1, DacReadSearch = 1u << 2;
            dropped = ::syscall(SYS_capget, &header, sets) == 0;
            // The other capabilities go back as capget read them, and the permitted set is
            // untouched.
            sets[0].effective &= ~(DacOverride | DacReadSearch);
            dropped = dropped && ::syscall(SYS_capset, &header, sets) == 0;
        }
        body();
    });
    thread.join();
    return dropped;
}

}  // namespace testsupport
