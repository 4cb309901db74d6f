#include "toolkit/SimpleRunLoop.h"

namespace MV {

namespace {

// Stops the process-wide loop when statics are destroyed, so that no job that
// is still pending starts while the globals it may use are going away.
struct ProcessWideLoop {
    ProcessWideLoop() : loop(SimpleRunLoop::create()) {}
    ~ProcessWideLoop() { loop->stop(); }

    const std::shared_ptr<SimpleRunLoop> loop;
};

// Creates the loop at program start rather than on first use.
[[maybe_unused]] const bool processWideLoopCreated = (SimpleRunLoop::processWide(), true);

}  // namespace

void SimpleRunLoopHandler::handle(const std::function<void()>& job) {
    job();
}

std::shared_ptr<SimpleRunLoop> SimpleRunLoop::create() {
    auto loop = std::make_shared<SimpleRunLoop>();
    loop->start(std::make_shared<SimpleRunLoopHandler>());
    return loop;
}

const std::shared_ptr<SimpleRunLoop>& SimpleRunLoop::processWide() {
    static const ProcessWideLoop instance;
    return instance.loop;
}

}  // namespace MV
