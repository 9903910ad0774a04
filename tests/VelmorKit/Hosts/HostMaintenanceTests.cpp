#include "VelmorKit/Hosts/HostMaintenanceViewModel.h"

#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Model = HostMaintenanceViewModel;

const Model::HooksProposal removeClaude{HookEngine::claude, "/home/u/.claude", HookAction::remove};

struct Maintenance : ::testing::Test {
    ManualScheduler scheduler;
    Model model{scheduler};
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 7;

    Maintenance() {
        model.bind([this](FrameBody body) {
            sent.push_back(std::move(body));
            return nextSequence;
        });
    }

    void snapshot(std::uint64_t seq) { model.apply(CatalogSnapshot{.snapshotSeq = seq}); }
    void send(Model::Proposal proposal) {
        model.arm(std::move(proposal));
        model.confirm();
    }
    bool isPending() const { return model.pending.value().has_value(); }
};

TEST_F(Maintenance, SendsEachProposalAsItsFrame) {
    const std::pair<Model::Proposal, FrameBody> cases[] = {
        {removeClaude, UninstallHooks{HookEngine::claude, "/home/u/.claude"}},
        {Model::HooksProposal{HookEngine::codex, "/p", HookAction::update},
         InstallHooks{HookEngine::codex, "/p"}},
        {Model::HooksProposal{HookEngine::codex, "/p", HookAction::install},
         InstallHooks{HookEngine::codex, "/p"}},
        {Model::TamloUpdateProposal{}, FrameBody::TamloUpdate{}},
    };
    for (const auto& [proposal, frame] : cases) {
        send(proposal);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), frame);
        EXPECT_EQ(model.pending.value(), proposal);
        model.transportLost();
    }
}

TEST_F(Maintenance, UpdatesTheServiceOnlyWhenAllowed) {
    send(Model::DaemonUpdateProposal{});
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(model.armed.value()) << "a refused update stays armed";

    model.apply(
        CatalogSnapshot{.daemon = DaemonStatus{.updateAvailable = true,
                                               .maintenanceUpdateSupported = false,
                                               .compatibility = DaemonCompatibility::compatible}});
    model.confirm();
    EXPECT_TRUE(sent.empty());

    model.apply(CatalogSnapshot{});
    model.apply(ProtocolCompatibility{.kind = ProtocolCompatibilityKind::daemonTooOld,
                                      .maintenanceUpdateSupported = true});
    model.confirm();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], FrameBody(FrameBody::UpdateDaemon{}));
}

TEST_F(Maintenance, CompletesOnlyAfterTheAckAndANewerSnapshot) {
    snapshot(5);
    send(removeClaude);
    model.arm(Model::TamloUpdateProposal{});
    EXPECT_FALSE(model.armed.value()) << "nothing is armed while a request is pending";

    snapshot(6);
    model.receive(Ack{.inReplyTo = 8, .statusMessage = "other"});
    model.receive(Ack{.inReplyTo = 7, .statusMessage = "removed"});
    EXPECT_TRUE(isPending()) << "a snapshot before the ack doesn't count";
    snapshot(6);
    snapshot(0);
    EXPECT_TRUE(isPending());
    snapshot(7);
    EXPECT_FALSE(isPending());
    EXPECT_EQ(model.statusMessage.value(), "removed");

    // With nothing seen by the ack, the next nonzero snapshot completes; after a loss, any does.
    model.transportLost();
    send(removeClaude);
    model.receive(Ack{.inReplyTo = 7});
    snapshot(3);
    EXPECT_FALSE(isPending());
}

TEST_F(Maintenance, EndsAsOutcomeUnknown) {
    nextSequence.reset();
    send(removeClaude);
    EXPECT_EQ(model.statusMessage.value(), Model::outcomeUnknown);
    EXPECT_FALSE(isPending() || model.armed.value());

    nextSequence = 9;
    send(removeClaude);
    model.receive(Ack{.inReplyTo = 9, .statusMessage = "working on it"});
    scheduler.advance(59s);
    EXPECT_TRUE(isPending());
    scheduler.advance(1s);
    EXPECT_FALSE(isPending());
    EXPECT_EQ(model.statusMessage.value(), Model::outcomeUnknown);

    send(removeClaude);
    model.receive(ErrorFrame{.inReplyTo = 9, .message = ""});
    EXPECT_FALSE(isPending());
    EXPECT_EQ(model.statusMessage.value(), "");
    scheduler.advance(60s);
    EXPECT_EQ(model.statusMessage.value(), "") << "a settled request's deadline is gone";
    EXPECT_EQ(sent.size(), 3u) << "nothing is sent again by itself";
}

TEST_F(Maintenance, MakesOneRowForEachProfile) {
    model.apply(CatalogSnapshot{
        .hooks = HookStatus{.profiles = {{.engine = HookEngine::claude,
                                          .profilePath = "/a",
                                          .state = HookInstallState::outdated},
                                         {.engine = HookEngine::codex, .profilePath = "/b"}}}});
    ASSERT_EQ(model.hooks.value().size(), 2u);
    EXPECT_EQ(model.hooks.value()[0].action(), HookAction::update);
    EXPECT_EQ(model.hooks.value()[1].id(), "codex:/b");
}

TEST_F(Maintenance, ShowsAProfileListedTwiceOnce) {
    const HookProfile outdated{
        .engine = HookEngine::claude, .profilePath = "/a", .state = HookInstallState::outdated};
    HookProfile again = outdated;
    again.state = HookInstallState::installed;
    const HookProfile codex{.engine = HookEngine::codex, .profilePath = "/a"};
    const std::pair<std::vector<HookProfile>, std::vector<std::string>> cases[] = {
        {{outdated, codex}, {"claude:/a", "codex:/a"}},
        {{outdated, again, codex, codex}, {"claude:/a", "codex:/a"}},
    };
    for (const auto& [profiles, ids] : cases) {
        model.apply(CatalogSnapshot{.hooks = HookStatus{.profiles = profiles}});
        std::vector<std::string> shown;
        for (const HookRow& row : model.hooks.value())
            shown.push_back(row.id());
        EXPECT_EQ(shown, ids);
        EXPECT_EQ(model.hooks.value().at(0).action(), HookAction::update) << "the first of an id";
    }
}

} // namespace
} // namespace velmor::testing
