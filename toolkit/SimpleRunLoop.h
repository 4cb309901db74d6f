#pragma once

#include "toolkit/RunLoop.h"
#include "toolkit/RunLoopHandler.h"

#include <functional>
#include <memory>

namespace MV {

// Runs plain jobs by calling them. A job must not be empty.
class SimpleRunLoopHandler : public RunLoopHandler<std::function<void()>> {
public:
    void handle(const std::function<void()>& job) override;
};

// A run loop over function objects without arguments.
class SimpleRunLoop : public RunLoop<std::function<void()>> {
public:
    // A new loop, already started with a new SimpleRunLoopHandler.
    static std::shared_ptr<SimpleRunLoop> create();

    // The loop of the whole process, created during static initialisation and
    // stopped at exit; the ReplayGain analyses run on it one after another.
    static const std::shared_ptr<SimpleRunLoop>& processWide();
};

}  // namespace MV
