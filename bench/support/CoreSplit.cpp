/*
 * Divides the cores the process is allowed to use between the measured work and its peers, and
 * moves threads to either side. The constructor reads the affinity mask once; later calls work
 * from the two lists it filled, so pinning a thread does not change the split.
 */
#include "bench/support/CoreSplit.h"

#include <sched.h>

namespace bench {
namespace {

// An empty list leaves the affinity alone and succeeds. Process id 0 means the calling thread
// only.
bool pinTo(const std::vector<int>& cores) {
    if (cores.empty())
        return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : cores)
        CPU_SET(core, &set);
    return ::sched_setaffinity(0, sizeof(set), &set) == 0;
}

// "core 4", "cores 2-3", "cores 0,2,5-7".
std::string coreList(const std::vector<int>& cores) {
    std::string text = cores.size() == 1 ? "core " : "cores ";
    // Expects ascending cores: for 0, 2, 5, 6, 7 the last pass runs from index 2 to 4 and adds
    // "5-7".
    for (size_t first = 0; first < cores.size();) {
        size_t last = first;
        while (last + 1 < cores.size() && cores[last + 1] == cores[last] + 1)
            ++last;
        if (first > 0)
            text += ",";
        text += std::to_string(cores[first]);
        if (last > first)
            text += "-" + std::to_string(cores[last]);
        first = last + 1;
    }
    return text;
}

}  // namespace

CoreSplit::CoreSplit() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set))
            measured_.push_back(core);
    }
    // Allowed cores 2, 3 and 4 become measured 2 and 3 with peer 4.
    if (measured_.size() > 1) {
        peers_.push_back(measured_.back());
        measured_.pop_back();
    }
}

int CoreSplit::measuredCores() const {
    return measured_.empty() ? 1 : static_cast<int>(measured_.size());
}

int CoreSplit::allowedCores() const {
    return measuredCores() + static_cast<int>(peers_.size());
}

bool CoreSplit::pinToPeers() const {
    return pinTo(peers_);
}

bool CoreSplit::pinToMeasured() const {
    return split() ? pinTo(measured_) : true;
}

std::string CoreSplit::describe() const {
    if (!split())
        return measured_.empty() ? "the allowed cores unknown: the peers share them with the measured work, unsplit"
                                 : "one core allowed (" + coreList(measured_) +
                                       "): the peers share it with the measured work, unsplit";
    return "the peers on " + coreList(peers_) + ", the measured work on " + coreList(measured_);
}

}  // namespace bench
