/*
 * Pins down the contracts of small shared types: a result that holds a value, an error or neither,
 * a map lookup that does not insert, two scoped locks and an action wrapping a callable. Ownership
 * is checked through shared_ptr use counts. Locks are probed from a second thread started with
 * std::async, because the owning thread cannot usefully try a mutex it already holds.
 */
#include "toolkit/FindValue.h"
#include "toolkit/MVAction.h"
#include "toolkit/MVBlockAction.h"
#include "toolkit/MVExclusiveAccess.h"
#include "toolkit/MVScopedRecursiveLock.h"
#include "toolkit/Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace {

enum class Failure { None, Refused };

TEST(ResultTest, HoldsEitherPartAndResetReleasesTheValue) {
    auto shared = std::make_shared<int>(7);
    auto withValue = MV::Result<std::shared_ptr<int>, Failure>::fromValue(shared);
    EXPECT_TRUE(withValue.hasValue());
    EXPECT_FALSE(withValue.hasError());

    // A copy shares the pointer rather than cloning it.
    auto copy = withValue;
    EXPECT_EQ(copy.value(), shared);
    // The owners are shared, withValue and copy. Resetting copy drops its reference at once, which
    // takes the count from 3 to 2.
    EXPECT_EQ(shared.use_count(), 3);
    copy.reset();
    EXPECT_FALSE(copy.hasValue());
    EXPECT_FALSE(copy.hasError());
    EXPECT_EQ(shared.use_count(), 2);

    auto withError = MV::Result<std::shared_ptr<int>, Failure>::fromError(Failure::Refused);
    EXPECT_TRUE(withError.hasError());
    EXPECT_EQ(withError.error(), Failure::Refused);
    EXPECT_FALSE(withError.hasValue());
    // Reading the value of a failed result gives an empty one, here a null pointer.
    EXPECT_EQ(withError.value(), nullptr);

    MV::Result<void> done;
    EXPECT_FALSE(done.hasError());
    auto failed = MV::Result<void>::fromError(8);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.error(), 8);
    EXPECT_FALSE(MV::Result<uint64_t>().hasValue());
}

TEST(FindValueTest, GivesTheMappedPointerOrAnEmptyOneAndLeavesTheMapAlone) {
    std::map<std::string, std::shared_ptr<int>> map{{"a", std::make_shared<int>(1)}};
    EXPECT_EQ(MV::findValue(map, "a"), map.at("a"));
    EXPECT_EQ(MV::findValue(map, "b"), nullptr);
    // A lookup through operator[] would have inserted "b" and made this 2.
    EXPECT_EQ(map.size(), 1u);
}

struct Guarded {
    std::shared_mutex& sharedMutex() { return mutex; }
    std::shared_mutex mutex;
    int value = 0;
};

TEST(MVExclusiveAccessTest, HoldsTheWriterSideForItsLifetime) {
    auto target = std::make_shared<Guarded>();
    {
        MVExclusiveAccess<Guarded> access(target);
        access->value = 5;
        // The access object holds a reference of its own, so the mutex it has locked cannot be
        // destroyed before it unlocks.
        EXPECT_EQ(target.use_count(), 2);
        // Readers elsewhere wait for the writer.
        auto reader = std::async(std::launch::async, [&] { return target->mutex.try_lock_shared(); });
        EXPECT_FALSE(reader.get());
    }
    EXPECT_EQ(target.use_count(), 1);
    EXPECT_TRUE(target->mutex.try_lock());
    target->mutex.unlock();

    // The braces are needed: with parentheses this would declare a function. An access over a null
    // pointer tests false.
    MVExclusiveAccess<Guarded> empty{std::shared_ptr<Guarded>()};
    EXPECT_FALSE(empty);
}

TEST(MVScopedRecursiveLockTest, NestsOnOneThreadAndKeepsOthersOut) {
    std::recursive_mutex mutex;
    int runs = 0;
    // The done flag turns the for statement into a locked block that runs once: it starts false,
    // and the step sets it before the condition is tested again.
    for (MVScopedRecursiveLock outer(mutex); !outer.done; outer.done = true) {
        MVScopedRecursiveLock inner(mutex);
        ++runs;
        auto other = std::async(std::launch::async, [&] { return mutex.try_lock(); });
        EXPECT_FALSE(other.get());
    }
    EXPECT_EQ(runs, 1);
    auto other = std::async(std::launch::async, [&] {
        const bool locked = mutex.try_lock();
        if (locked)
            mutex.unlock();
        return locked;
    });
    EXPECT_TRUE(other.get());
}

TEST(MVBlockActionTest, ItsHandlerRunsTheBlockAndAnEmptyBlockDoesNothing) {
    int runs = 0;
    std::shared_ptr<MVAction> action = MVBlockAction::create([&] { ++runs; });
    EXPECT_EQ(action->context(), nullptr);
    MVAction::Handler handler = action->handler();
    ASSERT_TRUE(handler);
    handler(action->context());
    EXPECT_EQ(runs, 1);

    std::shared_ptr<MVAction> empty = MVBlockAction::create(MVBlockAction::Block());
    empty->handler()(empty->context());
    EXPECT_EQ(runs, 1);
}

}  // namespace
