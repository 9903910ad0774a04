#include "VelmorKit/Agents/ApprovalViewModel.h"

#include "support/Bidi.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::testing {
namespace {

using Model = ApprovalViewModel;
using Outcome = Model::Outcome;
using Reason = ApprovalUnavailableReason;

constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();

/// Holds each question to the owner until the test answers it.
struct Owner : ApprovalAuthenticating {
    std::vector<Completion<SystemResult<bool>>> questions;
    std::vector<std::string> reasons;

    void authenticate(std::string_view reason, Completion<SystemResult<bool>> done) override {
        reasons.emplace_back(reason);
        questions.push_back(std::move(done));
    }
    void answer(SystemResult<bool> result, std::size_t index = 0) { questions.at(index)(result); }
};

/// A model with facts that each test sets.
struct Desk {
    ManualScheduler scheduler;
    bool foreground = true;
    bool paneLive = true;
    bool current = true;
    std::uint64_t authority = 3;
    std::optional<std::uint64_t> physical = 11;
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 40;
    /// Runs inside the write, as the link's observers of a writable transport do.
    std::function<void()> duringSend;
    Owner owner;
    std::unique_ptr<Model> model = std::make_unique<Model>(
        scheduler, Bytes{0x01},
        Model::Facts{.isForegroundAndRelayReady = [this] { return foreground; },
                     .liveRoute =
                         [this](std::string_view pane, std::uint64_t epoch) {
                             return paneLive && pane == "pane-1" && epoch == 5;
                         },
                     .isCurrentAttention = [this](const Attention&) { return current; },
                     .authorityGeneration = [this] { return authority; },
                     .physicalAuthority = [this] { return physical; }},
        [this](FrameBody body) {
            sent.push_back(std::move(body));
            if (duringSend)
                duringSend();
            return nextSequence;
        });

    std::uint64_t now() const { return unixMs(scheduler.wallClock()); }
    Attention request(std::uint64_t deadlineFromNow = 60'000) const {
        return {.paneId = "pane-1",
                .eventClass = AttentionEventClass::permissionRequest,
                .requestId = "req-1",
                .epoch = 5,
                .decisionDeadlineUnixMs = now() + deadlineFromNow};
    }
    std::optional<Reason> reason(std::string_view host = "studio",
                                 std::string_view engine = "codex",
                                 std::optional<bool> verified = std::nullopt) const {
        return model->unavailableReason(host, engine, verified);
    }
};

struct Approval : ::testing::Test, Desk {};

TEST_F(Approval, SaysWhyARequestCantBeDecided) {
    struct Case {
        std::string name;
        std::function<void(Desk&, Attention&)> change;
        std::optional<Reason> reason;
        std::optional<bool> verified = std::nullopt;
        std::string host = "studio";
    };
    const Case cases[] = {
        {"decidable", [](auto&, auto&) {}, std::nullopt},
        {"far deadline", [](auto&, Attention& a) { a.decisionDeadlineUnixMs = maxU64; },
         std::nullopt},
        {"no request id", [](auto&, Attention& a) { a.requestId.clear(); }, Reason::NoRelay{}},
        {"epoch 0", [](auto&, Attention& a) { a.epoch = 0; }, Reason::NoRelay{}},
        {"pane ended", [](Desk& t, auto&) { t.paneLive = false; }, Reason::PaneEnded{}},
        {"retired", [](Desk& t, auto&) { t.current = false; }, Reason::Retired{}},
        {"background", [](Desk& t, auto&) { t.foreground = false; }, Reason::NoAuthority{}},
        {"deadline now", [](Desk& t, Attention& a) { a.decisionDeadlineUnixMs = t.now(); },
         Reason::Expired{}},
        {"unknown host", [](auto&, auto&) {}, Reason::UnknownHost{}, std::nullopt, ""},
        {"no window", [](auto&, Attention& a) { a.decisionDeadlineUnixMs = 0; }, Reason::NotHeld{}},
        {"no window, verified now", [](auto&, Attention& a) { a.decisionDeadlineUnixMs = 0; },
         Reason::NotHeld{}, true},
        {"no window, unverified now", [](auto&, Attention& a) { a.decisionDeadlineUnixMs = 0; },
         Reason::UnverifiedEngine{"codex", ""}, false},
        {"no window, gate verified",
         [](auto&, Attention& a) {
             a.decisionDeadlineUnixMs = 0;
             a.approvalEngineVerified = true;
         },
         Reason::NotHeld{}, false},
        {"no window, gate unverified",
         [](auto&, Attention& a) {
             a.decisionDeadlineUnixMs = 0;
             a.approvalEngineVerified = false;
             a.approvalEngineVersion = "0.154.0";
         },
         Reason::UnverifiedEngine{"codex", "0.154.0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk& t = *this;
        foreground = paneLive = current = true;
        Attention attention = request();
        c.change(t, attention);
        model->apply(attention);
        EXPECT_EQ(reason(c.host, "codex", c.verified), c.reason);
        // The host name and the engine verdicts don't gate the decision itself.
        const bool decidable = !c.reason || std::holds_alternative<Reason::UnknownHost>(*c.reason);
        EXPECT_EQ(model->canDecide(), decidable);
    }

    Attention notification = request();
    notification.eventClass = AttentionEventClass::notification;
    model->apply(notification);
    EXPECT_EQ(reason(), std::nullopt);
    EXPECT_FALSE(model->canDecide());
    model->apply(std::nullopt);
    EXPECT_EQ(reason(), Reason(Reason::NoRelay{}));
}

TEST(ApprovalReason, ReadsItsLabel) {
    const std::pair<Reason, std::string> cases[] = {
        {Reason::UnverifiedEngine{"codex", "0.154.0"},
         "codex 0.154.0 · not verified for approvals"},
        {Reason::UnverifiedEngine{"codex", ""}, "codex · not verified for approvals"},
        {Reason::NoRelay{}, "Host relays no approval for this request"},
        {Reason::Authenticating{}, "Authenticating\u2026"},
        {Reason::Sent{}, "Decision sent"},
        {Reason::PaneEnded{}, "Pane ended"},
        {Reason::Retired{}, "Request no longer active"},
        {Reason::NoAuthority{}, "Not connected to host"},
        {Reason::NotHeld{}, "Host opened no approval window"},
        {Reason::Expired{}, "Request expired"},
        {Reason::UnknownHost{}, "Unknown host · approval unavailable"},
    };
    for (const auto& [reason, label] : cases)
        EXPECT_EQ(reason.label(), label);
    EXPECT_NE(Reason(Reason::UnverifiedEngine{"codex", "1"}),
              Reason(Reason::UnverifiedEngine{"codex", "2"}));
}

TEST(ApprovalReason, KeepsTheHostsEngineFromTurningTheLabelRound) {
    for (const Reason::UnverifiedEngine& engine :
         {Reason::UnverifiedEngine{"codex\u202E", ""},
          Reason::UnverifiedEngine{"codex", "0.154.0\u202E"},
          Reason::UnverifiedEngine{"\u05D0", "\u2067"}}) {
        const std::string label = Reason(engine).label();
        EXPECT_TRUE(readsLeftToRight(label, " \u00B7 not verified for approvals")) << label;
    }
}

TEST(ApprovalReason, JudgesAnItemWithoutAModel) {
    using Class = AttentionEventClass;
    EXPECT_EQ(Reason::unresolved(Class::notification, "", false), std::nullopt);
    EXPECT_EQ(Reason::unresolved(Class::permissionRequest, "", false), Reason(Reason::NoRelay{}));
    EXPECT_EQ(Reason::unresolved(Class::permissionRequest, "r", false),
              Reason(Reason::NoAuthority{}));
    EXPECT_EQ(Reason::unresolved(Class::permissionRequest, "r", true), std::nullopt);
}

TEST_F(Approval, SendsTheDecisionOnceTheOwnerAuthenticates) {
    const Attention attention = request();
    model->apply(attention);
    model->decide(DecisionBehavior::unspecified, owner);
    EXPECT_TRUE(owner.questions.empty());

    model->decide(DecisionBehavior::deny, owner);
    EXPECT_EQ(model->outcome(), Outcome::authenticating);
    EXPECT_FALSE(model->canDecide());
    EXPECT_EQ(reason(), Reason(Reason::Authenticating{}));
    model->decide(DecisionBehavior::allowOnce, owner);
    ASSERT_EQ(owner.questions.size(), 1u) << "a second decision waits for nothing";
    EXPECT_EQ(owner.reasons[0], Model::authenticationReason);

    owner.answer(true);
    owner.answer(true);
    ASSERT_EQ(sent.size(), 1u) << "one answer of the owner sends one decision";
    EXPECT_EQ(sent[0], FrameBody(Decision{"req-1", "pane-1", 5, DecisionBehavior::deny}));
    EXPECT_EQ(model->outcome(), Outcome::sent);
    EXPECT_EQ(reason(), Reason(Reason::Sent{}));

    model->apply(attention);
    EXPECT_EQ(model->outcome(), Outcome::sent) << "the same item again keeps the decision";
    model->decide(DecisionBehavior::deny, owner);
    EXPECT_EQ(owner.questions.size(), 1u);
    Attention extended = attention;
    extended.decisionDeadlineUnixMs += 1;
    model->apply(extended);
    EXPECT_EQ(model->outcome(), Outcome::idle);
}

TEST_F(Approval, RepeatsEveryCheckAfterTheOwnerAnswers) {
    struct Case {
        std::string name;
        std::function<void(Desk&)> meanwhile;
    };
    const Case cases[] = {
        {"deadline passed", [](Desk& t) { t.scheduler.advance(60s); }},
        {"authority changed", [](Desk& t) { ++t.authority; }},
        {"other transport", [](Desk& t) { t.physical = 12; }},
        {"no transport", [](Desk& t) { t.physical.reset(); }},
        {"item retired", [](Desk& t) { t.current = false; }},
        {"pane ended", [](Desk& t) { t.paneLive = false; }},
        {"background", [](Desk& t) { t.foreground = false; }},
        {"item cleared", [](Desk& t) { t.model->apply(std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk t;
        t.model->apply(t.request());
        t.model->decide(DecisionBehavior::allowOnce, t.owner);
        c.meanwhile(t);
        t.owner.answer(true);
        EXPECT_TRUE(t.sent.empty());
        // A cleared item starts again at idle; every other change refuses.
        EXPECT_EQ(t.model->outcome(), t.model->attention() ? Outcome::refused : Outcome::idle);
    }
}

TEST_F(Approval, RefusesWhenTheOwnerDoesNot) {
    const std::pair<std::string, SystemResult<bool>> answers[] = {
        {"declined", false},
        {"failed", std::unexpected(SystemError{.domain = "owner", .code = 1})},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        Desk t;
        t.model->apply(t.request());
        t.model->decide(DecisionBehavior::allowOnce, t.owner);
        t.owner.answer(answer);
        EXPECT_EQ(t.model->outcome(), Outcome::refused);
        EXPECT_TRUE(t.model->canDecide()) << "the user may try again";
        t.model->decide(DecisionBehavior::allowOnce, t.owner);
        EXPECT_EQ(t.owner.questions.size(), 2u);
        EXPECT_TRUE(t.sent.empty());
    }
}

TEST_F(Approval, LeavesALaterRequestAlone) {
    model->apply(request());
    model->decide(DecisionBehavior::allowOnce, owner);
    Attention next = request();
    next.requestId = "req-2";
    model->apply(next);
    EXPECT_EQ(model->outcome(), Outcome::idle);

    model->decide(DecisionBehavior::deny, owner);
    owner.answer(true, 0);
    owner.answer(false, 0);
    EXPECT_TRUE(sent.empty()) << "the first question belongs to an older request";
    EXPECT_EQ(model->outcome(), Outcome::authenticating);
    owner.answer(true, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<Decision>(sent[0]).requestId, "req-2");
}

TEST(ApprovalReentry, ARequestShownWhileTheDecisionIsWrittenStaysToBeDecided) {
    for (const std::optional<std::uint64_t> written :
         {std::optional<std::uint64_t>(40), std::optional<std::uint64_t>()}) {
        SCOPED_TRACE(written ? "written" : "not written");
        Desk t;
        t.nextSequence = written;
        t.model->apply(t.request());
        t.model->decide(DecisionBehavior::allowOnce, t.owner);
        Attention next = t.request();
        next.requestId = "req-2";
        t.duringSend = [&] { t.model->apply(next); };
        t.owner.answer(true);
        t.duringSend = nullptr;
        ASSERT_EQ(t.sent.size(), 1u);
        EXPECT_EQ(std::get<Decision>(t.sent[0]).requestId, "req-1");
        EXPECT_EQ(t.model->outcome(), Outcome::idle);
        EXPECT_TRUE(t.model->canDecide());
        EXPECT_EQ(t.reason(), std::nullopt);

        t.model->decide(DecisionBehavior::deny, t.owner);
        t.owner.answer(true, 1);
        ASSERT_EQ(t.sent.size(), 2u);
        EXPECT_EQ(t.sent[1], FrameBody(Decision{"req-2", "pane-1", 5, DecisionBehavior::deny}));
    }
}

TEST_F(Approval, AsksNoOneForARequestReplacedWhileTheOutcomeIsShown) {
    model->apply(request());
    Attention next = request();
    next.requestId = "req-2";
    const QPropertyNotifier replaces(model->outcomeProperty(), [&] {
        if (model->outcome() == Outcome::authenticating && model->attention()->requestId == "req-1")
            model->apply(next);
    });
    model->decide(DecisionBehavior::allowOnce, owner);
    EXPECT_TRUE(owner.questions.empty());
    EXPECT_EQ(model->outcome(), Outcome::idle);
    EXPECT_TRUE(model->canDecide());
}

TEST_F(Approval, AsksNoOneWithoutDecisionAuthority) {
    model->apply(request());
    physical.reset();
    model->decide(DecisionBehavior::allowOnce, owner);
    EXPECT_TRUE(owner.questions.empty());
    EXPECT_EQ(model->outcome(), Outcome::idle);
}

TEST_F(Approval, AnUnwrittenDecisionIsUnknownAndNotRepeated) {
    nextSequence.reset();
    model->apply(request());
    model->decide(DecisionBehavior::allowOnce, owner);
    owner.answer(true);
    EXPECT_EQ(model->outcome(), Outcome::unknown);
    EXPECT_EQ(sent.size(), 1u);
    scheduler.runUntilIdle();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(model->canDecide());
    model->decide(DecisionBehavior::allowOnce, owner);
    EXPECT_EQ(owner.questions.size(), 2u) << "a new decision asks the owner again";
}

TEST_F(Approval, AnAnswerAfterTheModelIsGoneDoesNothing) {
    model->apply(request());
    model->decide(DecisionBehavior::allowOnce, owner);
    model.reset();
    owner.answer(true);
    EXPECT_TRUE(sent.empty());
}

// The application closes the approval card, and frees its model, when the request goes or the
// owner is being asked.
TEST(ApprovalLifetime, MayBeFreedByAnObserverOfItsRequestOrOutcome) {
    const std::function<void(Desk&)> acts[] = {
        [](Desk& desk) { desk.model->apply(std::nullopt); },
        [](Desk& desk) { desk.model->decide(DecisionBehavior::deny, desk.owner); },
    };
    for (const auto& act : acts) {
        Desk desk;
        desk.model->apply(desk.request());
        QProperty<std::tuple<bool, Outcome>> shown;
        shown.setBinding([&] {
            if (!desk.model)
                return std::tuple(false, Outcome::idle);
            return std::tuple(desk.model->attentionProperty().value().has_value(),
                              desk.model->outcomeProperty().value());
        });
        const auto watcher = shown.addNotifier([&] { desk.model.reset(); });
        act(desk);
        EXPECT_FALSE(desk.model);
        for (auto& question : desk.owner.questions)
            question(true);
        EXPECT_TRUE(desk.sent.empty());
    }
}

} // namespace
} // namespace velmor::testing
