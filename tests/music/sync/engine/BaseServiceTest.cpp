/*
 * Checks the life of a service built on BaseService: Idle, Scheduled, Running and back to Idle,
 * with Stopped as an end that nothing leaves. The tests queue jobs on a manual loop and drain it
 * by hand, which lets them look at the service between being scheduled and being run. A scripted
 * service supplies the work, and a recording listener keeps each change as a pair of old and new
 * state. Together they show when a result is stored, dropped or cleared, and what listeners may do
 * during a notice.
 */
#include "music/sync/engine/BaseService.h"
#include "music/sync/engine/BaseServiceListener.h"
#include "tests/support/LockProbe.h"
#include "tests/support/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Music::Service;

using synctest::ManualRunLoop;

struct TestResult {
    int code = 0;
};

// The using lines make the base's calls public for the tests. The run itself never finishes with a
// result; a test that wants one calls finish() from its work.
class TestService : public Music::BaseService<Music::BaseServiceListener, TestResult> {
public:
    using BaseService::BaseService;
    using BaseService::finish;
    using BaseService::schedule;
    using BaseService::startIfIdle;

    std::function<void()> work;
    int runs = 0;

protected:
    void run(const Music::ServiceParams&) override {
        ++runs;
        if (work)
            work();
    }
};

using Change = std::pair<Service::State, Service::State>;

class RecordingListener : public Music::BaseServiceListener {
public:
    // The change is recorded before onChange is called, so a hook already finds it at the end of
    // the list.
    void stateChanged(const std::shared_ptr<Service>& service, Service::State oldState,
                      Service::State newState) override {
        EXPECT_EQ(service->state(), newState);  // re-enters the service's mutex
        changes.emplace_back(oldState, newState);
        if (onChange)
            onChange();
    }

    std::vector<Change> changes;
    std::function<void()> onChange;
};

class BaseServiceTest : public testing::Test {
protected:
    std::shared_ptr<ManualRunLoop> loop = std::make_shared<ManualRunLoop>();
    std::shared_ptr<TestService> service = std::make_shared<TestService>(loop);
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();

    void SetUp() override { service->addListener(listener); }
};

TEST_F(BaseServiceTest, ServiceWithoutRunLoopIsStoppedAndSchedulesNothing) {
    // A null loop is allowed: the service is born Stopped, and no notice tells of it.
    auto stopped = std::make_shared<TestService>(nullptr);
    stopped->addListener(listener);
    EXPECT_EQ(stopped->state(), Service::Stopped);
    EXPECT_FALSE(stopped->schedule());
    EXPECT_FALSE(stopped->startIfIdle());
    EXPECT_TRUE(listener->changes.empty());
}

TEST_F(BaseServiceTest, StartingTwicePostsOneJobThatRunsToIdle) {
    EXPECT_TRUE(service->startIfIdle());
    // True means that a job is on its way, not that this call posted one.
    EXPECT_TRUE(service->startIfIdle());
    EXPECT_EQ(loop->jobs.size(), 1u);
    EXPECT_EQ(listener->changes, (std::vector<Change>{{Service::Idle, Service::Scheduled}}));

    service->work = [&] { EXPECT_EQ(service->state(), Service::Running); };
    loop->drain();
    EXPECT_EQ(service->runs, 1);
    EXPECT_EQ(service->state(), Service::Idle);
    EXPECT_FALSE(service->result());  // run returned without finish
    EXPECT_EQ(listener->changes, (std::vector<Change>{{Service::Idle, Service::Scheduled},
                                                      {Service::Scheduled, Service::Running},
                                                      {Service::Running, Service::Idle}}));
}

TEST_F(BaseServiceTest, RefusedPostLeavesTheServiceIdle) {
    loop->stopped = true;
    EXPECT_FALSE(service->startIfIdle());
    EXPECT_EQ(service->state(), Service::Idle);
    // Listeners do not even hear of a brief Scheduled that is taken back.
    EXPECT_TRUE(listener->changes.empty());
}

TEST_F(BaseServiceTest, FinishWhileScheduledStoresTheResultAndTheJobDoesNothing) {
    service->startIfIdle();
    auto result = std::make_shared<TestResult>();
    result->code = 7;
    listener->onChange = [&] {
        if (service->state() == Service::Idle) {
            EXPECT_EQ(service->result(), result);  // stored before listeners hear of idle
        }
    };
    service->finish(result);
    // The hook has to go: the later start ends in Idle without a result, and its check would then
    // fail.
    listener->onChange = nullptr;
    EXPECT_EQ(service->result(), result);
    EXPECT_EQ(listener->changes.back(), Change(Service::Scheduled, Service::Idle));

    // The job is still in the loop after finish(). Draining it must neither run the work nor add a
    // notice.
    const size_t heard = listener->changes.size();
    loop->drain();
    EXPECT_EQ(service->runs, 0);
    EXPECT_EQ(listener->changes.size(), heard);

    // A new start clears the last result; finish outside a run drops its result.
    service->startIfIdle();
    EXPECT_FALSE(service->result());
    loop->drain();
    // The service is idle again by now, so there is no run that this result could belong to.
    service->finish(result);
    EXPECT_FALSE(service->result());
}

TEST_F(BaseServiceTest, StopDuringRunIsFinal) {
    service->startIfIdle();
    // Stops first and finishes second, within the same run. The late result is dropped, and the
    // return from the run does not bring the service back to Idle.
    service->work = [&] {
        service->stop();
        service->finish(std::make_shared<TestResult>());
    };
    loop->drain();
    EXPECT_EQ(service->state(), Service::Stopped);
    EXPECT_FALSE(service->result());
    EXPECT_EQ(listener->changes.back(), Change(Service::Running, Service::Stopped));
    EXPECT_FALSE(service->schedule());
    EXPECT_FALSE(service->startIfIdle());

    // A job still queued when the service stopped does nothing.
    auto other = std::make_shared<TestService>(loop);
    other->startIfIdle();
    other->stop();
    loop->drain();
    EXPECT_EQ(other->runs, 0);
}

TEST_F(BaseServiceTest, ListenerObjectIsHeldOnce) {
    // SetUp() has already added this listener, so a second entry would show as two notices for one
    // change.
    service->addListener(listener);
    service->addListener(nullptr);
    service->startIfIdle();
    EXPECT_EQ(listener->changes.size(), 1u);

    service->removeListener(listener);
    // The job still goes through Running to Idle, but the removed listener hears neither.
    loop->drain();
    EXPECT_EQ(listener->changes.size(), 1u);
}

TEST_F(BaseServiceTest, ListenerMayRemoveItselfAndCallTheServiceDuringANotice) {
    auto second = std::make_shared<RecordingListener>();
    service->addListener(second);
    // Both listeners are taken out in the middle of the first notice. The second still hears that
    // one, and neither hears the changes made by the drain.
    listener->onChange = [&] {
        service->removeListener(listener);
        service->removeListener(second);
    };
    service->startIfIdle();
    // The notice goes to the set as it was when the change happened.
    EXPECT_EQ(listener->changes.size(), 1u);
    EXPECT_EQ(second->changes.size(), 1u);
    loop->drain();
    EXPECT_EQ(listener->changes.size(), 1u);
    EXPECT_EQ(second->changes.size(), 1u);
}

TEST_F(BaseServiceTest, ListenersAreToldWithoutTheServiceMutex) {
    testsupport::LockProbe probe;
    std::vector<bool> answers;
    // state() needs the service's mutex, so the probe would get no answer if a notice were sent
    // with the mutex held.
    listener->onChange = [&] { answers.push_back(probe.answers([this] { service->state(); })); };
    service->startIfIdle();
    service->work = [&] { service->finish(std::make_shared<TestResult>()); };
    loop->drain();
    // The hook refers to probe and answers, which die with this function, while the listener
    // belongs to the fixture and lives longer.
    listener->onChange = nullptr;
    // One answer for each change: to Scheduled, to Running and, through finish(), to Idle.
    EXPECT_EQ((std::vector<bool>{true, true, true}), answers);
    EXPECT_EQ(listener->changes, (std::vector<Change>{{Service::Idle, Service::Scheduled},
                                                      {Service::Scheduled, Service::Running},
                                                      {Service::Running, Service::Idle}}));
}

}  // namespace
