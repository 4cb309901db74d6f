// The desktop client Movaro Lumbra.

#include "app/TavrinoClientApp.h"
#include "platform/HeapRelease.h"
#include "platform/UnplannedExit.h"
#include "servicelink/PipeClientLogger.h"
#include "toolkit/SimpleRunLoop.h"

// Before the application object, whose threads would each take an arena.
static const bool heapArenasLimited = (platform::limitHeapArenas(), true);

// Built during static initialisation, so that crashes are captured from
// then on.
TavrinoClientApp theApp;

int main(int argc, char** argv) {
    int result = theApp.run(argc, argv);
    // No job of the process-wide loop may run while static objects go.
    MV::SimpleRunLoop::processWide()->stop();
    // Nor may the music device's threads, which the end gave up on: the
    // process ends without destroying what they use.
    if (!theApp.backgroundThreadsEnded()) {
        platform::UnplannedExit::endProcess(
            {result, [] { PipeClientLogger::instance().waitUntilSent(PipeClientLogger::LastLinesPatience); }},
            PipeClientLogger::LastLinesPatience);
    }
    return result;
}
