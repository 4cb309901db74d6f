// The desktop client Movaro Lumbra.

#include "app/TavrinoClientApp.h"
#include "toolkit/SimpleRunLoop.h"

// Built during static initialisation, so that crashes are captured from
// then on.
TavrinoClientApp theApp;

int main(int argc, char** argv) {
    int result = theApp.run(argc, argv);
    // No job of the process-wide loop may run while static objects go.
    MV::SimpleRunLoop::processWide()->stop();
    return result;
}
