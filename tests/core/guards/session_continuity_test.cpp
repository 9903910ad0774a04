#include "ffi/guards/session_continuity.h"

#include "failing_allocation.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

const Bytes id(32, 7);

/// A guard whose session runs on transport 1.
struct Admitted : ClientSessionContinuity {
    Admitted() {
        EXPECT_EQ(begin_transport(1), SessionOpen{});
        EXPECT_EQ(accept_ready(1, {id, 1, false}, true), true);
    }

    bool overlap() { return begin_transport(2).has_value(); }
    bool fence() { return overlap() && accept_barrier(1, {id, 1, 2}); }
};

TEST(SessionContinuity, HandsOverAtTheBarrier) {
    Admitted guard;
    EXPECT_EQ(guard.begin_transport(2), (SessionOpen{id, 1}));
    EXPECT_EQ(guard.begin_transport(4).error(), FfiError::InvalidInput);
    EXPECT_FALSE(guard.command_transport());
    EXPECT_TRUE(guard.accepts_output(1));
    EXPECT_FALSE(guard.accepts_output(2));

    EXPECT_EQ(guard.accept_barrier(1, {id, 1, 2}).value(), (ContinuityCommit{2, {id, 2}}));
    EXPECT_FALSE(guard.accepts_output(1) || guard.accept_ack(1, {}) || guard.accepts_output(2));
    EXPECT_FALSE(guard.transport_lost(1));
    EXPECT_EQ(guard.accept_ready(2, {id, 2, true}, true), true);

    EXPECT_EQ(guard.accept_ready(1, {}, true), false);
    EXPECT_EQ(guard.accept_barrier(1, {}).value(), std::nullopt);
    EXPECT_EQ(guard.command_transport(), 2u);
    guard.reset();
    EXPECT_FALSE(guard.begin_transport(4));
    EXPECT_EQ(guard.begin_transport(5), SessionOpen{});
}

TEST(SessionContinuity, AViolationDiscardsBothTransports) {
    const std::pair<const char*, bool (*)(Admitted&)> violations[] = {
        {"second ready",
         [](Admitted& g) {
             return !g.accept_ready(1, {id, 1, false}, true);
         }},
        {"unsolicited barrier",
         [](Admitted& g) {
             return !g.accept_barrier(1, {id, 1, 2});
         }},
        {"skipping barrier",
         [](Admitted& g) {
             return g.overlap() && !g.accept_barrier(1, {id, 1, 3});
         }},
        {"candidate's barrier",
         [](Admitted& g) {
             return g.overlap() && !g.accept_barrier(2, {id, 1, 2});
         }},
        {"second barrier",
         [](Admitted& g) {
             return g.fence() && !g.accept_barrier(1, {id, 1, 2});
         }},
        {"early ready",
         [](Admitted& g) {
             return g.overlap() && !g.accept_ready(2, {id, 2, true}, true);
         }},
        {"other session",
         [](Admitted& g) {
             return g.fence() && !g.accept_ready(2, {Bytes(32), 2, true}, true);
         }},
        {"old transport lost", [](Admitted& g) { return g.overlap() && g.transport_lost(1); }},
        {"candidate lost", [](Admitted& g) { return g.fence() && g.transport_lost(2); }},
    };
    for (const auto& [name, violate] : violations) {
        Admitted guard;
        EXPECT_TRUE(violate(guard)) << name;
        EXPECT_FALSE(guard.accepts_output(1)) << name;
        EXPECT_EQ(guard.begin_transport(3), SessionOpen{}) << name;
    }
}

TEST(SessionContinuity, AnUnsettledCompletionIsTriedOnceOnEachTransport) {
    for (const bool written : {true, false}) {
        Admitted guard;
        EXPECT_FALSE(guard.prepare_foreground_resume_completion(false, true, 5));
        EXPECT_FALSE(guard.prepare_foreground_resume_completion(true, false, 5));
        EXPECT_EQ(guard.prepare_foreground_resume_completion(true, true, 5), 1u);
        EXPECT_TRUE(guard.accept_ack(1, {5}));
        guard.record_foreground_resume_completion_write(1, 5, written);
        guard.record_foreground_resume_completion_write(1, 5, true);
        EXPECT_FALSE(guard.prepare_foreground_resume_completion(true, true, 6));

        ASSERT_TRUE(guard.fence() && guard.accept_ready(2, {id, 2, true}, true));
        EXPECT_NE(guard.prepare_foreground_resume_completion(true, false, 7).has_value(), written);
    }
}

TEST(SessionContinuity, AnAbandonedOperationEndsEverySessionForGood) {
    Admitted guard;
    fail_next_allocation();
    EXPECT_THROW(guard.overlap(), std::bad_alloc);
    EXPECT_FALSE(guard.accepts_output(1));
    EXPECT_FALSE(guard.begin_transport(2));
    EXPECT_EQ(guard.begin_transport(3), SessionOpen{});
    EXPECT_EQ(guard.accept_ready(3, {id, 1, false}, true), false);
}

} // namespace
} // namespace velmor::core::ffi
