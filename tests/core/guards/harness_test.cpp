#include "ffi/guards/harness_session.h"
#include "ffi/guards/harness_switch.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

using Kind = HarnessRequestKind;
using Status = HarnessInteractionStatus;
using State = HarnessSwitchState;

struct HarnessSession : ::testing::Test {
    ClientHarnessSession guard{pane, epoch};
    std::uint64_t sent = 0;

    bool send(Kind kind) {
        return guard.prepare(chat_state(), kind, "model", {}) && guard.record_request(++sent);
    }

    HarnessReply form(std::uint64_t revision, Status status) const {
        return {.in_reply_to = sent,
                .route = chat_route,
                .interaction =
                    HarnessInteraction{.id = "form", .revision = revision, .status = status}};
    }
};

TEST_F(HarnessSession, FollowsAFormThroughItsRevisions) {
    EXPECT_FALSE(send(Kind::Update));
    ASSERT_TRUE(send(Kind::Begin));
    EXPECT_FALSE(guard.accept_reply(form(2, Status::Editing)));
    EXPECT_FALSE(guard.accept_reply(form(1, Status::TerminalRequired)));
    EXPECT_TRUE(guard.accept_reply(form(1, Status::Editing)));

    EXPECT_FALSE(guard.prepare(chat_state(), Kind::Update, "", {{"a", "1"}, {"a", "2"}}));
    EXPECT_FALSE(guard.prepare(chat_state(), Kind::Update, "", {{"a", "1\t"}}));
    EXPECT_EQ(guard.prepare(chat_state(), Kind::Apply, "", {{"a", "1"}}),
              (HarnessRequest{chat_route, {}, Kind::Apply, "", "form", 1, {{"a", "1"}}}));
    ASSERT_TRUE(guard.record_request(++sent));
    EXPECT_FALSE(guard.accept_reply(form(1, Status::Applied)));
    EXPECT_FALSE(guard.accept_reply(form(2, Status::Editing)));
    EXPECT_TRUE(guard.accept_reply(form(2, Status::Applied)));
    EXPECT_EQ(guard.status(), Status::Applied);
}

TEST_F(HarnessSession, AnUpdateKeepsTheFormOpenAndACancelClosesIt) {
    ASSERT_TRUE(send(Kind::Begin) && guard.accept_reply(form(1, Status::Editing)));
    ASSERT_TRUE(send(Kind::Update));
    EXPECT_FALSE(guard.accept_reply(form(2, Status::Applied)));
    EXPECT_TRUE(guard.accept_reply(form(2, Status::Editing)));
    ASSERT_TRUE(send(Kind::Cancel));
    EXPECT_FALSE(guard.accept_reply(form(3, Status::Editing)));
    EXPECT_TRUE(guard.accept_reply(form(3, Status::Cancelled)));
    EXPECT_FALSE(send(Kind::Apply));
}

TEST_F(HarnessSession, ATerminalsBeginIsAnsweredOnlyWithOneSlashCommand) {
    ASSERT_TRUE(guard.prepare_terminal_interaction(terminal_route, Kind::Begin, "model", {}) &&
                guard.record_request(++sent));
    HarnessReply reply = form(1, Status::TerminalRequired);
    reply.route.reset();
    reply.terminal_route = terminal_route;
    reply.interaction->terminal_command = "/model";
    reply.interaction->fields = {{.id = "name", .kind = HarnessFieldKind::Text}};
    const Change<HarnessReply> faults[] = {
        {"other attachment", [](auto& r) { ++r.terminal_route->attachment_id; }},
        {"no interaction", [](auto& r) { r.interaction.reset(); }},
        {"editable", [](auto& r) { r.interaction->status = Status::Editing; }},
        {"no slash", [](auto& r) { r.interaction->terminal_command = "model"; }},
        {"second line", [](auto& r) { r.interaction->terminal_command += "\rexit"; }},
        {"immediate, with fields", [](auto& r) { r.interaction->terminal_immediate = true; }},
    };
    for (const auto& fault : faults)
        EXPECT_FALSE(guard.accept_reply(fault(reply))) << fault.name;
    EXPECT_TRUE(guard.accept_reply(reply));
    EXPECT_EQ(guard.status(), Status::TerminalRequired);
}

TEST_F(HarnessSession, AMalformedCatalogLeavesTheRequestOutstanding) {
    ASSERT_TRUE(send(Kind::Discover));
    const HarnessReply catalog{
        .in_reply_to = sent,
        .route = chat_route,
        .entries = {
            {.id = "a", .token = "/a", .kind = HarnessEntryKind::Command, .shortcut = "/"}}};
    const Change<HarnessReply> faults[] = {
        {"other route", [](auto& r) { ++r.route->generation; }},
        {"both routes", [](auto& r) { r.terminal_route = terminal_route; }},
        {"same id", [](auto& r) { r.entries.push_back(r.entries[0]); }},
        {"shortcut", [](auto& r) { r.entries[0].shortcut = "$$"; }},
        {"activation", [](auto& r) { r.entries[0].activation = HarnessActivation::Browse; }},
        {"placement", [](auto& r) { r.entries[0].placement = HarnessPlacement::Caret; }},
        {"interaction", [&](auto& r) { r = form(1, Status::Editing); }},
    };
    for (const auto& fault : faults)
        EXPECT_FALSE(guard.accept_reply(fault(catalog))) << fault.name;
    EXPECT_TRUE(guard.accept_reply(catalog));
}

TEST_F(HarnessSession, ALostApplyIsUnknownUntilReviewed) {
    const std::function<void()> losses[] = {
        [&] { guard.disconnect(); },
        [&] { guard.observe_source({.epoch = epoch}); },
        [&] {
            guard.accept_error({sent, ErrorCode::OutcomeUnknown});
        },
    };
    for (const auto& lose : losses) {
        ASSERT_TRUE(send(Kind::Begin) && guard.accept_reply(form(1, Status::Editing)));
        ASSERT_TRUE(send(Kind::Apply));
        EXPECT_FALSE(guard.review());
        lose();
        guard.disconnect();
        EXPECT_EQ(guard.status(), Status::Unknown);
        EXPECT_FALSE(send(Kind::Begin));
        EXPECT_FALSE(guard.prepare_terminal_interaction(terminal_route, Kind::Begin, "model", {}));
        EXPECT_TRUE(guard.review());
    }
}

TEST_F(HarnessSession, ATerminalsRequestEndsWithItsAttachmentAndNotWithTheChat) {
    ASSERT_TRUE(send(Kind::Begin) && guard.accept_reply(form(1, Status::Editing)));
    EXPECT_FALSE(guard.prepare_terminal_interaction(terminal_route, Kind::Apply, "model", {}));
    ASSERT_TRUE(guard.prepare_terminal(terminal_route, ""));
    guard.disconnect_chat();
    guard.observe_terminal(terminal_route);
    EXPECT_TRUE(guard.is_pending());
    guard.observe_terminal(std::nullopt);
    EXPECT_FALSE(guard.is_pending());
    EXPECT_EQ(guard.status(), Status::Cancelled);
}

struct HarnessSwitch : ::testing::Test {
    const std::string operation = "0123ABCD-0123-abcd-0123-0123456789ab";
    ClientHarnessSwitch guard{pane, epoch};
    HarnessSwitchReply reply;

    /// Records `request` and readies a reply that echoes it.
    bool send(const FfiResult<HarnessSwitchRequest>& request) {
        if (!request)
            return false;
        reply = {.in_reply_to = reply.in_reply_to + 1,
                 .pane_id = pane,
                 .epoch = epoch,
                 .source_session_id = "session",
                 .target_engine = request->target_engine,
                 .operation_id = request->operation_id,
                 .preflight_token = "token",
                 .can_stop = true};
        return guard.record_request(reply.in_reply_to).has_value();
    }

    bool answer(std::uint64_t revision, State state) {
        reply.revision = revision;
        reply.state = state;
        return guard.accept_reply(reply);
    }

    bool prepare() { return send(guard.prepare("session", "other", "", false)); }
    bool poll() { return send(guard.prepare_status("session", "other", operation)); }
    bool start(const char* token = "token", bool stop_active = false) {
        return send(guard.prepare_start("session", "other", operation, token, stop_active));
    }

    void name_destination() {
        reply.destination_pane_id = pane;
        reply.destination_epoch = epoch;
        reply.destination_session_id = reply.destination_workspace_id = "new";
        reply.destination_tab_id = "tab";
    }
};

TEST_F(HarnessSwitch, MovesOnlyForward) {
    ASSERT_TRUE(send(guard.prepare_discover()));
    EXPECT_FALSE(answer(1, State::Ready));
    EXPECT_TRUE(answer(1, State::Choosing));
    EXPECT_FALSE(guard.prepare("another session", "other", "", false));
    EXPECT_FALSE(start());
    ASSERT_TRUE(prepare() && answer(5, State::Busy));
    EXPECT_FALSE(start());
    ASSERT_TRUE(prepare() && answer(1, State::Busy));
    EXPECT_FALSE(start("forged", true));
    EXPECT_FALSE(guard.prepare_start("session", "other", text_of_size(36), "token", true));
    ASSERT_TRUE(start("token", true));

    EXPECT_TRUE(answer(1, State::Opening));
    EXPECT_FALSE(answer(1, State::Opening));
    EXPECT_FALSE(answer(2, State::Preparing));
    EXPECT_FALSE(answer(2, State::Ready));
    EXPECT_FALSE(poll());
    name_destination();
    reply.destination_started = reply.conversation_prepared = true;
    EXPECT_TRUE(answer(2, State::Opening));

    ASSERT_TRUE(poll());
    name_destination();
    EXPECT_FALSE(answer(3, State::Ready));
    reply.destination_started = reply.conversation_prepared = true;
    reply.destination_tab_id = "elsewhere";
    EXPECT_FALSE(answer(3, State::Ready));
    name_destination();
    EXPECT_FALSE(answer(1, State::Ready));
    EXPECT_TRUE(answer(2, State::Ready));
}

TEST_F(HarnessSwitch, AStartOfUnknownOutcomeCanOnlyBePolled) {
    ASSERT_TRUE(prepare() && answer(1, State::ReadyToSwitch) && start());
    EXPECT_TRUE(guard.request_failed(reply.in_reply_to, false));
    ASSERT_TRUE(start());
    guard.disconnect();
    EXPECT_EQ(guard.state(), State::Unknown);
    EXPECT_FALSE(start() || prepare() || guard.prepare_discover());

    ASSERT_TRUE(poll());
    EXPECT_FALSE(answer(0, State::Failed));
    EXPECT_TRUE(answer(1, State::Failed));
    ASSERT_TRUE(prepare() && answer(1, State::ReadyToSwitch));
    guard.invalidate_source();
    EXPECT_FALSE(start() || prepare());
    EXPECT_TRUE(poll());
}

} // namespace
} // namespace velmor::core::ffi
