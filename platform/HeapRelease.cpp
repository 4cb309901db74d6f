#include "platform/HeapRelease.h"

#include <malloc.h>

namespace platform {

void releaseFreeHeapMemory() {
    // Without padding: every whole free page of every arena goes back, not
    // only the top of the main heap.
    ::malloc_trim(0);
}

void limitHeapArenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace platform
