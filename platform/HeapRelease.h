#pragma once

namespace platform {

// Gives the free pages of the process's heap back to the system. After a
// large parse is freed, its memory lies between blocks that are still live,
// where the allocator keeps it for later use instead of returning it.
void releaseFreeHeapMemory();

}  // namespace platform
