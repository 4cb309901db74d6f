#pragma once

// The temporary files that writes of the program's own files left behind
// when a process ended in the middle of one (platform::AtomicFile): each
// write replaces its file whole through a temporary file beside it, which an
// abrupt end leaves there for good.
class StaleTemporaryFiles {
public:
    // Removes those no write can still be using; the number removed.
    static int remove();
};
