#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/ThreadRelay.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmor::testing {
namespace {

TEST(Scheduler, RunsByDeadlineThenInOrderAndNeverInTheSameTurn) {
    ManualScheduler scheduler;
    std::string ran;
    scheduler.after(2s, [&] { ran += 'e'; }).detach();
    scheduler.after(1s, [&] { ran += 'd'; }).detach();
    const Task first = scheduler.post([&] {
        ran += 'a';
        scheduler.post([&] { ran += 'c'; }).detach();
    });
    scheduler.after(-5s, [&] { ran += 'b'; }).detach();
    scheduler.after(Duration::max(), [&] { ran += '!'; }).detach();

    EXPECT_EQ(ran, "");
    scheduler.runOneTurn();
    EXPECT_EQ(ran, "ab");
    scheduler.advance(2s - 1ns);
    EXPECT_EQ(ran, "abcd");
    scheduler.advance(24h);
    EXPECT_EQ(ran, "abcde");
}

// Work asked for, or cancelled while it waits, on another thread fails at once and names the thread
// that it must come from. The work that waits is left as it was.
TEST(Scheduler, RefusesWorkAskedForOrCancelledOnAnotherThread) {
    struct Case {
        std::string_view call;
        std::function<void(Scheduler&, Task&, bool& ran)> onAnotherThread;
    };
    const std::vector<Case> cases{
        {"Scheduler::after", [](Scheduler& scheduler, Task&,
                                bool& ran) { scheduler.post([&] { ran = true; }).detach(); }},
        {"Scheduler::afterBackground",
         [](Scheduler& scheduler, Task&, bool& ran) {
             scheduler.offload([] { return 0; }, [&](int) { ran = true; }).detach();
         }},
        {"Task::cancel", [](Scheduler&, Task& waiting, bool&) { waiting.cancel(); }},
    };
    for (const Case& test : cases) {
        ManualScheduler scheduler;
        bool ran = false;
        bool waited = false;
        Task waiting = scheduler.post([&] { waited = true; });
        std::string refusal;
        std::thread([&] {
            try {
                test.onAnotherThread(scheduler, waiting, ran);
            } catch (const std::logic_error& error) {
                refusal = error.what();
            }
        }).join();
        EXPECT_NE(refusal.find(test.call), std::string::npos) << test.call << ": " << refusal;
        EXPECT_NE(refusal.find("must be called on the main thread"), std::string::npos)
            << test.call << ": " << refusal;
        scheduler.advance(1h);
        EXPECT_FALSE(ran) << test.call;
        EXPECT_TRUE(waited) << test.call;
        scheduler.requireOwnThread();
    }

    // Once its work has run, the handle may go anywhere.
    ManualScheduler scheduler;
    Task done = scheduler.post([] {});
    scheduler.runOneTurn();
    std::thread([done = std::move(done)]() mutable { done.cancel(); }).join();
}

TEST(Scheduler, AHandleCancelsWhenDroppedOrReplacedEvenByItsOwnWork) {
    ManualScheduler scheduler;
    std::string ran;
    (void)scheduler.post([&] { ran += '!'; });
    Task task = scheduler.post([&] { ran += '!'; });
    task = scheduler.post([&, letter = std::make_unique<char>('a')] {
        EXPECT_FALSE(task.isPending());
        task = scheduler.after(1s, [&] { ran += 'b'; });
        ran += *letter;
    });
    scheduler.advance(1s);
    EXPECT_EQ(ran, "ab");
}

TEST(Scheduler, AHandleMayOutliveItsScheduler) {
    Task task;
    {
        ManualScheduler scheduler;
        task = scheduler.post([inner = scheduler.post([] {})] {});
    }
    EXPECT_FALSE(task.isPending());
}

TEST(EventLoopScheduler, RunsTimersAndBringsBackgroundResultsToTheMainThread) {
    EventLoopScheduler scheduler;
    const auto mainThread = std::this_thread::get_id();
    const auto threadId = [] { return std::this_thread::get_id(); };
    const Instant start = scheduler.now();

    (void)scheduler.offload(threadId, [](auto) { ADD_FAILURE() << "was cancelled"; });
    const Task timer = scheduler.after(10ms, [&] { EXPECT_GE(scheduler.now() - start, 10ms); });
    const Task background = scheduler.offload(threadId, [&](auto worker) {
        EXPECT_NE(worker, mainThread);
        EXPECT_EQ(threadId(), mainThread);
    });
    EXPECT_TRUE(waitUntil([&] { return !timer.isPending() && !background.isPending(); }));
}

TEST(EventLoopScheduler, RunsMoreBackgroundWorkThanItHasThreads) {
    EventLoopScheduler scheduler;
    const int count = 4 * int(std::max(1U, std::thread::hardware_concurrency()));
    std::vector<Task> tasks;
    std::vector<int> results;
    for (int index = 0; index < count; ++index)
        tasks.push_back(scheduler.offload([index] { return index; },
                                          [&](int result) { results.push_back(result); }));
    ASSERT_TRUE(waitUntil([&] { return int(results.size()) == count; }));
    std::ranges::sort(results);
    std::vector<int> expected(count);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(results, expected);
}

TEST(ThreadRelay, BringsWorkInOrderToTheMainThreadUntilClosedEvenByThatWork) {
    auto relay = std::make_unique<ThreadRelay>();
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> arrived;
    std::thread([&] {
        for (int index = 0; index < 100; ++index)
            relay->post([&, index] {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                arrived.push_back(index);
                if (index == 50)
                    relay->close();
            });
    }).join();
    EXPECT_TRUE(arrived.empty());

    ASSERT_TRUE(waitUntil([&] { return arrived.size() >= 51; }));
    relay->post([] { ADD_FAILURE() << "arrived after closing"; });
    QCoreApplication::processEvents();
    std::vector<int> expected(51);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(arrived, expected);
    // Once closed, it may go on another thread.
    std::thread([&] { relay.reset(); }).join();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace velmor::testing
