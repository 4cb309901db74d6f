#pragma once

#include <string>
#include <vector>

namespace bench {

// The cores this process may run on, split in two: the last one for the
// peers that stand in for another device (whose work a real device does on
// its own processor), the rest for the work a benchmark measures. One core
// alone is not split: both sides share it.
class CoreSplit {
public:
    // Reads the process's allowed cores; none read counts as one core.
    CoreSplit();

    bool split() const { return !peers_.empty(); }
    // How many cores the measured side has, at least one.
    int measuredCores() const;
    // How many cores the process may run on, at least one: fewer than the
    // machine has under taskset.
    int allowedCores() const;

    // The calling thread moves to that side; the threads and processes it
    // starts from then on inherit it. Without a split both do nothing.
    bool pinToPeers() const;
    bool pinToMeasured() const;

    // "the peers on core 4, the measured work on cores 2-3".
    std::string describe() const;

private:
    std::vector<int> measured_;
    std::vector<int> peers_;
};

}  // namespace bench
