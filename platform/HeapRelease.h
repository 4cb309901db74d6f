#pragma once

namespace platform {

// Gives the free pages of the process's heap back to the system. After a
// large parse is freed, its memory lies between blocks that are still live,
// where the allocator keeps it for later use instead of returning it.
void releaseFreeHeapMemory();

// Lets the threads of the process share two heap arenas. By default each
// thread that allocates while the others hold theirs gets an arena of its
// own (up to eight per core), and the scan's and the sync's many workers
// then keep hundreds of MiB spread over arenas that none of them reuses.
// Call before the threads start: an arena once made stays.
void limitHeapArenas();

}  // namespace platform
