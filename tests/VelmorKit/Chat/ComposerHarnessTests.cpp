#include "VelmorKit/Chat/HarnessComposer.h"

#include "ComposerFixtures.h"

namespace velmor {
namespace {

using namespace velmor::testing;
using Status = HarnessInteractionStatus;

HarnessEntry entry(std::string id, HarnessEntryKind kind, std::string token,
                   HarnessActivation activation = HarnessActivation::unspecified) {
    HarnessEntry made;
    made.id = std::move(id);
    made.label = made.id;
    made.kind = kind;
    made.token = std::move(token);
    made.activation = activation;
    return made;
}

class ComposerHarnessTests : public ::testing::Test {
protected:
    ComposerHarnessTests() : harness(scheduler, std::string(paneId), paneEpoch, sent.sender()) {}

    /// Answers the last request with the guard's own routes.
    void reply(std::vector<HarnessEntry> entries = {},
               std::optional<HarnessInteraction> interaction = {}, std::string detail = "") {
        const auto& request = sent.last<HarnessRequest>();
        HarnessReply answer;
        answer.inReplyTo = sent.lastSequence();
        answer.route = request.route;
        answer.terminalRoute = request.terminalRoute;
        answer.entries = std::move(entries);
        answer.interaction = std::move(interaction);
        answer.detail = std::move(detail);
        harness.receive(frame(answer));
    }

    HarnessInteraction interaction(std::uint64_t revision, Status status) {
        HarnessInteraction made;
        made.id = "form-1";
        made.revision = revision;
        made.status = status;
        return made;
    }

    MediaRoute terminal(std::uint64_t attachment = 9) {
        return MediaRoute{std::string(paneId), paneEpoch, "", 0, attachment};
    }

    ManualScheduler scheduler;
    SentFrames sent;
    HarnessComposer harness;
    const std::vector<HarnessEntry> catalog{
        entry("review", HarnessEntryKind::command, "/review"),
        entry("plan", HarnessEntryKind::skill, "$plan"),
        entry("form", HarnessEntryKind::command, "/config", HarnessActivation::openInteraction),
        entry("src", HarnessEntryKind::file, "@src/")};
};

TEST_F(ComposerHarnessTests, DiscoversThroughTheChatAndIgnoresStaleReplies) {
    harness.discover("");
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::offline);
    EXPECT_EQ(harness.detail(), "Commands are unavailable until this pane has a live Terminal "
                                "attachment.");

    harness.bind(readyState());
    harness.discover("");
    const auto& request = sent.last<HarnessRequest>();
    ASSERT_TRUE(request.route);
    EXPECT_EQ(request.route->sessionId, "s1");
    EXPECT_EQ(request.kind, HarnessRequestKind::discover);
    EXPECT_TRUE(harness.isPending());
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::loading);

    HarnessReply stale;
    stale.inReplyTo = sent.lastSequence() - 1;
    stale.route = request.route;
    stale.entries = catalog;
    harness.receive(frame(stale));
    EXPECT_TRUE(harness.isPending());

    reply(catalog);
    EXPECT_EQ(harness.entries(), catalog);
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::loaded);
    EXPECT_FALSE(harness.isPending());
    EXPECT_FALSE(harness.detail());

    // A state of the same source keeps the catalog; a stale one clears it.
    harness.bind(readyState());
    EXPECT_EQ(harness.entries().size(), catalog.size());
    auto stalled = readyState();
    stalled.health = ChatHealth::stale;
    harness.bind(stalled);
    EXPECT_TRUE(harness.entries().empty());
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::idle);
}

TEST_F(ComposerHarnessTests, FiltersByCategoryAndWaitsForHostListings) {
    harness.bind(readyState());
    harness.discover("");
    reply(catalog);
    const auto commands = harness.matchingEntries(HarnessCategory::commands, "/re");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, "review");
    EXPECT_EQ(harness.matchingEntries(HarnessCategory::all, "").size(), catalog.size());

    EXPECT_TRUE(harness.matchingEntries(HarnessCategory::files, "@src/").empty());
    harness.search("@src/");
    harness.search("@");     // waits behind the listing of @src/
    harness.search("@lib/"); // and is replaced
    EXPECT_EQ(sent.last<HarnessRequest>().actionId, "@src/");
    reply({catalog[3]});
    EXPECT_EQ(sent.last<HarnessRequest>().actionId, "@lib/");
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::loading);
    EXPECT_TRUE(harness.entries().empty());
    reply({catalog[3], catalog[0]});
    EXPECT_EQ(harness.matchingEntries(HarnessCategory::files, "@lib/"), std::vector{catalog[3]});
}

TEST_F(ComposerHarnessTests, TheDeadlineSettlesOnceAndALateReplyChangesNothing) {
    harness.bind(readyState());
    harness.discover("");
    scheduler.advance(HarnessComposer::answerDeadline - 1ms);
    EXPECT_TRUE(harness.isPending());
    scheduler.advance(1ms);
    EXPECT_FALSE(harness.isPending());
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::refused);
    EXPECT_EQ(harness.detail(), "The host did not answer. Try again explicitly.");
    reply(catalog);
    EXPECT_TRUE(harness.entries().empty());
}

TEST_F(ComposerHarnessTests, AnInteractionRunsToApplyAndAnUnsentApplyIsUnknown) {
    harness.bind(readyState());
    harness.begin(catalog[2], "x");
    EXPECT_EQ(sent.last<HarnessRequest>().values, (std::vector<HarnessValue>{{"arguments", "x"}}));
    reply({}, interaction(1, Status::editing), "Pick one");
    EXPECT_EQ(harness.status(), Status::editing);
    EXPECT_EQ(harness.detail(), "Pick one");

    harness.update("model", "fast");
    EXPECT_EQ(sent.last<HarnessRequest>().interactionId, "form-1");
    reply({}, interaction(2, Status::editing));
    EXPECT_FALSE(harness.detail());

    sent.writable = false;
    harness.apply();
    EXPECT_EQ(harness.status(), Status::unknown);
    EXPECT_FALSE(harness.canRequest());
    EXPECT_EQ(harness.detail(),
              "The result is unknown. Check this session before applying another change.");
    sent.writable = true;
    const auto written = sent.bodies.size();
    harness.discover("");
    EXPECT_EQ(sent.bodies.size(), written);

    harness.review();
    EXPECT_EQ(harness.status(), Status::unspecified);
    EXPECT_TRUE(harness.canRequest());
}

TEST_F(ComposerHarnessTests, AnErrorShowsTheHostsMessage) {
    harness.bind(readyState());
    harness.begin(catalog[0], "");
    EXPECT_TRUE(sent.last<HarnessRequest>().values.empty());
    harness.receive(frame(errorFor(sent.lastSequence(), ErrorCode::refused, "No such command")));
    EXPECT_EQ(harness.status(), Status::cancelled);
    EXPECT_EQ(harness.detail(), "No such command");
    harness.discover("");
    harness.receive(frame(errorFor(sent.lastSequence(), ErrorCode::invalid)));
    EXPECT_EQ(harness.detail(), "The host refused this request.");
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::refused);
}

TEST_F(ComposerHarnessTests, AnImmediateTerminalCommandRunsOnTheSameAttachment) {
    harness.bindTerminal(terminal());
    EXPECT_FALSE(harness.activate(catalog[0], [](std::string_view) { return true; }));
    std::vector<std::string> typed;
    const auto typeCommand = [&](std::string_view command) {
        typed.emplace_back(command);
        return true;
    };
    ASSERT_TRUE(harness.activate(catalog[2], typeCommand));
    EXPECT_EQ(sent.last<HarnessRequest>().terminalRoute, terminal());
    auto immediate = interaction(1, Status::terminalRequired);
    immediate.terminalCommand = "/config";
    immediate.terminalImmediate = true;
    reply({}, immediate);
    EXPECT_EQ(typed, std::vector<std::string>{"/config"});
    EXPECT_EQ(harness.status(), Status::unspecified);
    EXPECT_FALSE(harness.detail());

    // A new attachment while the Begin is in flight retires it; the command never runs.
    ASSERT_TRUE(harness.activate(catalog[2], typeCommand));
    harness.bindTerminal(terminal(10));
    EXPECT_FALSE(harness.isPending());
    reply({}, immediate);
    EXPECT_EQ(typed.size(), 1u);

    // A dismissed activation keeps its Begin, but its answer types nothing.
    ASSERT_TRUE(harness.activate(catalog[2], typeCommand));
    harness.dismissActivation();
    EXPECT_TRUE(harness.isPending());
    reply({}, immediate);
    EXPECT_EQ(typed.size(), 1u);
}

TEST_F(ComposerHarnessTests, SourceChangesRetireOnlyWhatTheyReplace) {
    harness.bind(readyState());
    harness.discover("");
    harness.bind(std::nullopt); // forgotten; the guard isn't told
    EXPECT_TRUE(harness.isPending());
    reply(catalog);
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::loaded);

    harness.bindTerminal(terminal());
    harness.discover("");
    reply(catalog);
    harness.bindTerminal(terminal()); // the same attachment
    EXPECT_EQ(harness.entries().size(), catalog.size());
    harness.bindTerminal(terminal(10));
    EXPECT_TRUE(harness.entries().empty());
}

TEST_F(ComposerHarnessTests, DisconnectGoesOffline) {
    harness.bind(readyState());
    harness.discover("");
    reply(catalog);
    harness.bind(std::nullopt); // forgotten, not retired
    harness.disconnect();
    EXPECT_TRUE(harness.entries().empty());
    EXPECT_EQ(harness.discoveryState(), HarnessDiscoveryState::offline);
    EXPECT_EQ(harness.detail(), "Connect to discover commands and context.");
    harness.setTransportWritable(false);
    harness.discover("");
    EXPECT_EQ(harness.detail(),
              "Terminal is disconnected. Reconnect to browse commands and context.");
}

} // namespace
} // namespace velmor
