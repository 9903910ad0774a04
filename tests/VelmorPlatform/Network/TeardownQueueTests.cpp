#include "VelmorPlatform/Linux/Network/TeardownQueue.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;

class TeardownQueueTest : public ::testing::Test {
protected:
    void add(int name, Duration holdFor) {
        add(name, [moment = start + holdFor] { return moment; });
    }
    void add(int name, TeardownQueue::Moment notBefore) {
        queue.add(std::move(notBefore), [this, name] { done.push_back(name); });
    }

    /// Runs what may go at `at`, in the order the queue gives it.
    void runAt(Duration at, bool isStopping = false) {
        while (auto next = queue.take(start + at, isStopping))
            (*next)();
    }

    const Instant start = Instant(1000s);
    TeardownQueue queue{2};
    std::vector<int> done;
};

TEST_F(TeardownQueueTest, RunsEachOnceItsMomentHasComeAndNoneBefore) {
    add(1, 3s);
    add(2, 0s);
    add(3, 1s);
    runAt(0s);
    EXPECT_THAT(done, ElementsAre(2));
    EXPECT_EQ(queue.nextMoment(), start + 1s);
    runAt(999ms);
    EXPECT_THAT(done, ElementsAre(2));
    runAt(1s);
    EXPECT_THAT(done, ElementsAre(2, 3));
    runAt(3s);
    EXPECT_THAT(done, ElementsAre(2, 3, 1));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.nextMoment(), std::nullopt);
}

TEST_F(TeardownQueueTest, HoldsUntilAMomentThatMovesLaterWhileItWaits) {
    Duration holdFor = 1s;
    add(1, [&] { return start + holdFor; });
    EXPECT_EQ(queue.nextMoment(), start + 1s);
    holdFor = 4s;
    runAt(1s);
    EXPECT_THAT(done, ::testing::IsEmpty());
    EXPECT_EQ(queue.nextMoment(), start + 4s);
    runAt(4s);
    EXPECT_THAT(done, ElementsAre(1));
}

TEST_F(TeardownQueueTest, HoldsAtMostItsLimitTakingTheOldestFirst) {
    for (int name = 1; name <= 5; ++name)
        add(name, 10s);
    runAt(0s);
    EXPECT_THAT(done, ElementsAre(1, 2, 3));
    EXPECT_EQ(queue.size(), 2u);
    runAt(0s, true);
    EXPECT_THAT(done, ElementsAre(1, 2, 3, 4, 5));
}

} // namespace
} // namespace velmor::testing
