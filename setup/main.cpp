#include "setup/SetupMain.h"

// The command line is not read: the installer's arguments come only from the
// user's choice of region.
int main() {
    return setupMain(exeDirectory());
}
