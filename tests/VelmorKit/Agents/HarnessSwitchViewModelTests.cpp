#include "VelmorKit/Agents/HarnessSwitchViewModel.h"

#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <regex>

namespace velmor::testing {
namespace {

using State = HarnessSwitchPresentationState;
using Remote = HarnessSwitchState;
using namespace std::chrono_literals;

HarnessSwitchTarget target(std::string engine) {
    return {.engine = engine, .label = engine + "-label"};
}

/// The guard is the core's own, so every reply here must satisfy it as a host's would.
struct SwitchSession {
    ManualScheduler scheduler;
    std::vector<HarnessSwitchRequest> sent;
    std::optional<std::uint64_t> nextSequence = 10;
    std::uint64_t revision = 0;
    const FrameSender send = [this](FrameBody body) {
        sent.push_back(std::get<HarnessSwitchRequest>(body));
        const auto sequence = nextSequence;
        if (nextSequence)
            ++*nextSequence;
        return sequence;
    };
    const HarnessSwitchViewModel::Source source{
        .paneId = "p1", .epoch = 3, .engine = "claude", .sessionId = {}};
    HarnessSwitchViewModel model{scheduler, source, send};

    std::uint64_t lastSequence() const { return *nextSequence - 1; }

    /// A reply to the last request sent.
    HarnessSwitchReply reply(Remote state) {
        const HarnessSwitchRequest& request = sent.back();
        return {.inReplyTo = lastSequence(),
                .paneId = "p1",
                .epoch = 3,
                .sourceEngine = "claude",
                .sourceSessionId = "s1",
                .targetEngine = request.targetEngine,
                .operationId = request.operationId,
                .state = state,
                .revision = ++revision};
    }
    void receive(HarnessSwitchReply body, HarnessSwitchViewModel* to = nullptr) {
        (to ? *to : model).receive({.body = std::move(body)});
    }

    static void destination(HarnessSwitchReply& body) {
        body.destinationPaneId = "p2";
        body.destinationEpoch = 1;
        body.destinationSessionId = "m1";
        body.destinationWorkspaceId = "w1";
        body.destinationTabId = "t1";
    }

    /// Discovers, prepares codex and reaches the given prepare answer.
    void prepared(Remote state = Remote::readyToSwitch, bool canStop = false,
                  HarnessSwitchViewModel* in = nullptr) {
        (in ? *in : model).discover();
        auto offer = reply(Remote::choosing);
        offer.targets = {target("claude"), target("codex"), target("gemini")};
        receive(offer, in);
        ASSERT_EQ(sent.size(), 2u);
        auto answer = reply(state);
        answer.preflightToken = "token";
        answer.canStop = canStop;
        receive(answer, in);
    }

    void started() {
        prepared();
        model.start(false);
        ASSERT_EQ(sent.back().kind, HarnessSwitchRequestKind::start);
    }
};

struct Switch : ::testing::Test, SwitchSession {};

TEST_F(Switch, DiscoveryOffersOtherEnginesAndPreparesTheFirst) {
    model.discover();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, HarnessSwitchRequestKind::discover);
    EXPECT_TRUE(model.isLoading());
    model.discover();
    EXPECT_EQ(sent.size(), 1u) << "one request at a time";

    auto offer = reply(Remote::choosing);
    offer.targets = {target("claude"), target("codex"), target("gemini")};
    receive(offer);
    EXPECT_EQ(model.targets(), (std::vector{target("codex"), target("gemini")}));
    EXPECT_EQ(model.selectedTargetEngine(), "codex");
    EXPECT_EQ(model.sourceSessionId(), "s1");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].kind, HarnessSwitchRequestKind::prepare);
    EXPECT_EQ(sent[1].targetEngine, "codex");
    EXPECT_EQ(sent[1].sourceSessionId, "s1");
    EXPECT_EQ(model.state(), State::choosing);
    EXPECT_EQ(model.targetLabel(), "codex-label");

    auto ready = reply(Remote::readyToSwitch);
    ready.preflightToken = "token";
    ready.messageCount = 12;
    receive(ready);
    EXPECT_EQ(model.state(), State::readyToSwitch);
    EXPECT_TRUE(model.canSwitch());
    EXPECT_EQ(model.messageCount(), 12u);
    EXPECT_EQ(model.targets().size(), 2u) << "a reply without targets keeps them";

    for (const auto& ignored : {std::optional<std::string>{}, std::optional<std::string>{"claude"},
                                std::optional<std::string>{"vim"}})
        model.selectTarget(ignored);
    EXPECT_EQ(sent.size(), 2u);
    model.selectTarget("gemini");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].targetEngine, "gemini");
    EXPECT_FALSE(model.canSwitch()) << "the old token went with the new prepare";
}

TEST_F(Switch, OffersAHarnessListedTwiceOnce) {
    HarnessSwitchTarget twin = target("codex");
    twin.label = "codex twin";
    const std::pair<std::vector<HarnessSwitchTarget>, std::vector<HarnessSwitchTarget>> cases[] = {
        {{target("codex"), target("gemini")}, {target("codex"), target("gemini")}},
        {{target("codex"), twin, target("gemini"), twin}, {target("codex"), target("gemini")}},
    };
    for (const auto& [listed, offered] : cases) {
        SwitchSession fresh;
        fresh.model.discover();
        auto offer = fresh.reply(Remote::choosing);
        offer.targets = listed;
        fresh.receive(offer);
        EXPECT_EQ(fresh.model.targets(), offered);
    }
}

TEST_F(Switch, ADiscoveryWithoutTargetsClearsTheChoice) {
    model.discover();
    receive(reply(Remote::unsupported));
    EXPECT_TRUE(model.targets().empty());
    EXPECT_EQ(model.selectedTargetEngine(), std::nullopt);
    EXPECT_EQ(model.state(), State::unsupported);
    EXPECT_EQ(model.targetLabel(), "another harness");
    EXPECT_TRUE(model.canCheckAgain());
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Switch, RepliesForAnotherRequestOrPaneChangeNothing) {
    model.discover();
    auto late = reply(Remote::choosing);
    late.inReplyTo = 9;
    auto otherEpoch = reply(Remote::choosing);
    otherEpoch.epoch = 4;
    auto otherPane = reply(Remote::choosing);
    otherPane.paneId = "p9";
    for (auto& body : {late, otherEpoch, otherPane})
        receive(body);
    model.receive({.body = ErrorFrame{.inReplyTo = 9, .message = "no"}});
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.sourceSessionId(), "");
    EXPECT_EQ(model.state(), State::choosing);
}

TEST_F(Switch, StartFollowsTheSwitchToItsDestination) {
    started();
    const HarnessSwitchRequest start = sent.back();
    EXPECT_TRUE(std::regex_match(start.operationId,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                            "[0-9a-f]{12}")));
    EXPECT_EQ(model.operationId(), start.operationId);
    EXPECT_EQ(start.preflightToken, "token");
    EXPECT_EQ(model.state(), State::preparing);
    model.start(false);
    EXPECT_EQ(sent.size(), 3u) << "a second start while one is outstanding";

    scheduler.advance(20s);
    receive(reply(Remote::preparing));
    EXPECT_TRUE(model.isLoading()) << "a start under way stays outstanding";
    scheduler.advance(20s);
    EXPECT_TRUE(model.isLoading()) << "and its deadline began again";

    auto opening = reply(Remote::opening);
    destination(opening);
    opening.destinationEpoch = 0;
    opening.destinationTabId = "";
    receive(opening);
    EXPECT_TRUE(model.conversationPrepared()) << "opening implies a prepared conversation";
    EXPECT_EQ(model.destinationEpoch(), std::nullopt);
    EXPECT_EQ(model.destinationTabId(), std::nullopt);

    auto ready = reply(Remote::ready);
    destination(ready);
    ready.detail = "Moved.";
    receive(ready);
    EXPECT_EQ(model.state(), State::ready);
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.detail(), "Moved.");
    EXPECT_TRUE(model.takeCompletionNotice());
    EXPECT_FALSE(model.takeCompletionNotice());
    scheduler.advance(60s);
    EXPECT_EQ(sent.size(), 3u) << "a settled switch asks nothing more";
}

TEST_F(Switch, AnUnansweredStartIsUnknownAndOnlyItsStatusIsAsked) {
    started();
    scheduler.advance(30s);
    EXPECT_EQ(model.state(), State::unknown);
    EXPECT_EQ(model.detail(), "The switch has no confirmed result. Check status.");
    EXPECT_FALSE(model.isLoading());
    receive(reply(Remote::ready));
    EXPECT_EQ(model.state(), State::unknown) << "the expired start takes no late reply";

    model.start(false);
    model.prepare();
    EXPECT_EQ(sent.size(), 3u) << "never repeated";
    scheduler.advance(2s);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].kind, HarnessSwitchRequestKind::status);
    EXPECT_EQ(sent[3].operationId, sent[2].operationId);

    receive(reply(Remote::unknown));
    scheduler.advance(2s);
    EXPECT_EQ(sent.size(), 5u) << "polls while unknown";
    model.setObservationAvailable(false);
    receive(reply(Remote::opening));
    scheduler.advance(10s);
    EXPECT_EQ(sent.size(), 5u) << "the owner stopped polling";
}

TEST_F(Switch, ErrorsSettleByTheGuardsState) {
    prepared();
    model.selectTarget("gemini");
    model.receive({.body = ErrorFrame{.inReplyTo = lastSequence(), .message = "No such engine."}});
    EXPECT_EQ(model.state(), State::failed);
    EXPECT_EQ(model.detail(), "No such engine.");

    model.checkAgain();
    auto ready = reply(Remote::readyToSwitch);
    ready.preflightToken = "token";
    receive(ready);
    model.start(false);
    model.receive({.body = ErrorFrame{.inReplyTo = lastSequence(), .message = "Broken."}});
    EXPECT_EQ(model.state(), State::unknown);
    EXPECT_EQ(model.detail(),
              "The switch has no confirmed result. Check status before trying again.");
}

TEST_F(Switch, AFailedWriteIsReportedByWhetherAnOperationExists) {
    nextSequence.reset();
    model.discover();
    EXPECT_EQ(model.state(), State::failed);
    EXPECT_EQ(model.detail(), "Check the host connection and try again.");
    EXPECT_FALSE(model.isLoading());

    nextSequence = 20;
    sent.clear();
    prepared();
    nextSequence.reset();
    model.start(false);
    EXPECT_EQ(model.state(), State::unknown);
    EXPECT_EQ(model.detail(), "Reconnect, then check status.");
    nextSequence = 0; // the guard refuses a zero sequence; the detail stays
    model.status();
    EXPECT_EQ(model.state(), State::unknown);
    EXPECT_EQ(model.detail(), "Reconnect, then check status.");
    EXPECT_FALSE(model.isLoading());
}

TEST_F(Switch, ABusyAgentIsStoppedOnlyWhenAsked) {
    prepared(Remote::busy, true);
    EXPECT_EQ(model.state(), State::busy);
    model.start(false);
    EXPECT_EQ(sent.size(), 2u);
    model.start(true);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[2].stopActive);
}

TEST_F(Switch, DisconnectKeepsAnOutcomeAndSettlesTheRest) {
    model.discover();
    model.disconnect();
    EXPECT_EQ(model.state(), State::failed);
    EXPECT_EQ(model.detail(), "Reconnect to the host, then check again.");

    model.setObservationAvailable(true);
    model.checkAgain();
    auto offer = reply(Remote::choosing);
    offer.targets = {target("codex")};
    receive(offer);
    auto answer = reply(Remote::readyToSwitch);
    answer.preflightToken = "token";
    receive(answer);
    model.start(false);
    model.disconnect();
    EXPECT_EQ(model.state(), State::unknown);
    EXPECT_EQ(model.detail(), "Reconnect to the host, then check status.");
    model.setObservationAvailable(true);
    scheduler.advance(2s);
    auto ready = reply(Remote::ready);
    destination(ready);
    ready.detail = "Moved.";
    receive(ready);
    model.disconnect();
    EXPECT_EQ(model.state(), State::ready);
    EXPECT_EQ(model.detail(), "Moved.");
}

TEST_F(Switch, AChangedSourceStaysInvalid) {
    model.invalidateSource("p1", 3, "");
    EXPECT_TRUE(model.sourceIsValid());
    model.discover();
    receive(reply(Remote::choosing)); // no targets, so nothing is prepared
    model.invalidateSource("p1", 3, "s1");
    EXPECT_TRUE(model.sourceIsValid());
    model.invalidateSource("p1", 4, "s1");
    EXPECT_FALSE(model.sourceIsValid());
    EXPECT_EQ(model.state(), State::stale);
    EXPECT_EQ(model.detail(),
              "This source conversation changed. Open its current pane before switching.");
    model.discover();
    model.checkAgain();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Switch, AnUnansweredDiscoveryFailsAndMayBeAskedAgain) {
    model.discover();
    scheduler.advance(30s);
    EXPECT_EQ(model.state(), State::failed);
    EXPECT_EQ(model.detail(), "The host did not respond. Check again when connected.");
    EXPECT_FALSE(model.isLoading());
    ASSERT_TRUE(model.canCheckAgain());
    model.checkAgain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].kind, HarnessSwitchRequestKind::discover);
}

TEST_F(Switch, AFailedStartIsForgottenByTheNextPrepare) {
    started();
    const std::string failed = model.operationId();
    receive(reply(Remote::failed));
    EXPECT_EQ(model.state(), State::failed);
    EXPECT_TRUE(model.canSelectTarget());

    model.prepare();
    ASSERT_EQ(sent.back().kind, HarnessSwitchRequestKind::prepare);
    EXPECT_EQ(model.operationId(), "");
    EXPECT_EQ(model.state(), State::choosing);
    auto ready = reply(Remote::readyToSwitch);
    ready.preflightToken = "second";
    receive(ready);
    model.start(false);
    ASSERT_EQ(sent.back().kind, HarnessSwitchRequestKind::start);
    EXPECT_NE(sent.back().operationId, failed) << "a start never reuses a failed operation";
    EXPECT_EQ(sent.back().preflightToken, "second");
}

TEST_F(Switch, ADestinationStartedInTheSourcePaneIsFollowedThere) {
    started();
    const auto inSourcePane = [this](Remote state) {
        auto body = reply(state);
        body.destinationStarted = true;
        body.conversationPrepared = true;
        body.destinationPaneId = "p1";
        body.destinationEpoch = 3;
        body.destinationSessionId = "m1";
        body.destinationWorkspaceId = "w1";
        body.destinationTabId = "t1";
        return body;
    };
    receive(inSourcePane(Remote::opening));
    EXPECT_FALSE(model.isLoading()) << "a started destination settles the start";
    const CatalogSnapshot snapshot{
        .snapshotSeq = 5,
        .tamlo = TamloState{.state = TamloStateValue::Running{}},
        .sessions = {{.sessionId = "m1"}},
        .workspaces = {{.workspaceId = "w1", .sessionId = "m1"}},
        .tabs = {{.tabId = "t1", .workspaceId = "w1"}},
        .panes = {{.paneId = "p1", .tabId = "t1", .epoch = 3, .engine = "claude"}},
    };
    EXPECT_EQ(model.resolveStartedTerminal(snapshot), snapshot.panes[0])
        << "the pane's engine may still be the source's";

    scheduler.advance(2s);
    ASSERT_EQ(sent.back().kind, HarnessSwitchRequestKind::status) << "opening is polled";
    receive(inSourcePane(Remote::ready));
    EXPECT_EQ(model.state(), State::ready);
    EXPECT_EQ(model.resolveDestination(snapshot), std::nullopt) << "not yet the target's engine";
    const std::size_t asked = sent.size();
    scheduler.advance(10s);
    EXPECT_EQ(sent.size(), asked);
}

struct Route : Switch {
    CatalogSnapshot snapshot{
        .snapshotSeq = 5,
        .tamlo = TamloState{.state = TamloStateValue::Running{}},
        .sessions = {{.sessionId = "m1"}},
        .workspaces = {{.workspaceId = "w1", .sessionId = "m1"}},
        .tabs = {{.tabId = "t1", .workspaceId = "w1"}},
        .panes = {{.paneId = "p2", .tabId = "t1", .epoch = 1, .engine = "codex"}},
    };

    void SetUp() override {
        started();
        auto ready = reply(Remote::ready);
        destination(ready);
        receive(ready);
    }
};

TEST_F(Route, FindsOnlyARunningDestination) {
    ASSERT_EQ(model.resolveDestination(snapshot), snapshot.panes[0]);
    EXPECT_EQ(model.resolveStartedTerminal(snapshot), std::nullopt) << "started elsewhere";

    const std::pair<const char*, std::function<void(CatalogSnapshot&)>> breaks[] = {
        {"stale", [](CatalogSnapshot& s) { s.tamloStale = true; }},
        {"not running", [](CatalogSnapshot& s) { s.tamlo->state = TamloStateValue::Missing{}; }},
        {"no snapshot yet", [](CatalogSnapshot& s) { s.snapshotSeq = 0; }},
        {"two panes", [](CatalogSnapshot& s) { s.panes.push_back(s.panes[0]); }},
        {"tombstone", [](CatalogSnapshot& s) { s.panes[0].exit = PaneExit{}; }},
        {"other epoch", [](CatalogSnapshot& s) { s.panes[0].epoch = 2; }},
        {"other engine", [](CatalogSnapshot& s) { s.panes[0].engine = "gemini"; }},
        {"other workspace", [](CatalogSnapshot& s) { s.tabs[0].workspaceId = "w2"; }},
        {"other session", [](CatalogSnapshot& s) { s.workspaces[0].sessionId = "m2"; }},
        {"no session", [](CatalogSnapshot& s) { s.sessions.clear(); }},
    };
    for (const auto& [name, apply] : breaks) {
        CatalogSnapshot broken = snapshot;
        apply(broken);
        EXPECT_EQ(model.resolveDestination(broken), std::nullopt) << name;
    }
}

// The application closes the switch sheet, and frees its model, on what the sheet shows.
TEST_F(Switch, MayBeFreedByAnObserverOfTheStateOrTheChoice) {
    const std::function<void(HarnessSwitchViewModel&)> acts[] = {
        [](auto& switcher) { switcher.start(false); },
        [](auto& switcher) { switcher.selectTarget("gemini"); },
    };
    for (const auto& act : acts) {
        sent.clear();
        auto owned = std::make_unique<HarnessSwitchViewModel>(scheduler, source, send);
        prepared(Remote::readyToSwitch, false, owned.get());
        QProperty<std::tuple<State, bool>> shown;
        shown.setBinding([&] {
            return owned ? std::tuple(owned->state(), owned->selectedTargetEngine() == "codex")
                         : std::tuple(State::choosing, false);
        });
        const auto watcher = shown.addNotifier([&] { owned.reset(); });
        const auto sentBefore = sent.size();
        act(*owned);
        EXPECT_FALSE(owned);
        EXPECT_EQ(sent.size(), sentBefore) << "a freed model sends nothing";
        scheduler.advance(1h);
    }
}

} // namespace
} // namespace velmor::testing
