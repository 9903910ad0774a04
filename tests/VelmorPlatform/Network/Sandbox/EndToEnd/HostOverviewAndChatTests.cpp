// The phone's host overview and chat over a real link to the stand-in in the sandbox, wired to the
// link as the phone client wires them.

#include "StandInTest.h"

#include "VelmorCoreFFI/DeviceIdentity.h"
#include "VelmorKit/Chat/ChatComposer.h"
#include "VelmorKit/Chat/ChatViewModel.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Hosts/CatalogStore.h"
#include "VelmorKit/Hosts/HostsViewModel.h"
#include "VelmorKit/Hosts/InboxViewModel.h"
#include "VelmorKit/Hosts/JumpPaletteViewModel.h"
#include "VelmorKit/Hosts/WorkspaceTreeViewModel.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;

/// The transcript and the composer of one agent pane, as the pane's screen holds them: every frame
/// goes to both, and each chat state that the transcript admits is bound into the composer.
struct OpenChat {
    OpenChat(Scheduler& scheduler, const Pane& pane, const FrameSender& send)
        : transcript(pane.paneId, pane.epoch, send, scheduler),
          composer(scheduler, pane.paneId, pane.epoch, pane.engine, "", send) {}

    void receive(const WireFrame& frame) {
        transcript.receive(frame);
        composer.receive(frame);
        bindState();
    }

    void disconnect() {
        transcript.disconnect();
        composer.disconnect();
        bindState();
    }

    void bindState() {
        if (transcript.state() != bound) {
            bound = transcript.state();
            composer.bind(bound);
        }
    }

    ChatViewModel transcript;
    ChatComposer composer;
    std::optional<ChatState> bound;
};

/// The phone client for one paired host: the link's callbacks and frames feed the overview and the
/// open chat, and the chat writes through the link's `send`. The link runs over the LAN alone; the
/// relay has its own tests.
class Phone {
    Scheduler& scheduler_;
    PairedHostFileStore store_;
    UserDefaults defaults_;

public:
    Phone(Scheduler& scheduler, Network& network, const PairedHost& paired, DeviceIdentity identity,
          const TemporaryFolder& folder)
        : scheduler_(scheduler),
          store_(folder.path("Velmor"), PairedHostnameProjection(folder.path("group"))),
          hostKey(paired.hostIdentityPublicKey),
          hosts(store_, [&scheduler] { return scheduler.wallClock(); }),
          inbox([this] { return hosts.rows.value(); }, defaults_) {
        hosts.add(paired);
        HostLink::Callbacks callbacks;
        callbacks.onPeer = [this](const Peer& peer) { hosts.applyVerifiedPeer(peer, hostKey); };
        callbacks.onSnapshot = [this](const CatalogSnapshot& snapshot) { apply(snapshot); };
        callbacks.onPresence = [this](HostPresence presence) { presenceChanged(presence); };
        link = lanLink(scheduler, network, paired, std::move(identity), callbacks);
        link->onConnectionChange = [this](const HostConnectionStatus& status) {
            hosts.updateConnection(status, hostKey);
        };
        link->onTransportWritable = [this](bool writable) {
            if (chat)
                chat->composer.setTransportWritable(writable);
        };
        link->onFrame = [this](const WireFrame& frame) {
            if (chat)
                chat->receive(frame);
        };
        link->setForeground(true);
        link->start();
    }

    ~Phone() { link->stop(); }

    bool isConnected() const { return isLive(*link); }

    /// Opens the chat of an agent pane of the catalog.
    OpenChat& open(std::string_view paneId) {
        const auto& panes = catalog.panes.value();
        const auto pane = std::ranges::find(panes, paneId, &Pane::paneId);
        if (pane == panes.end())
            throw std::runtime_error("no such pane in the catalog");
        chat = std::make_unique<OpenChat>(
            scheduler_, *pane, [this](FrameBody body) { return link->send(std::move(body)); });
        chat->transcript.apply(*pane, catalog.attention.value());
        chat->composer.setTransportWritable(link->isTransportWritable());
        return *chat;
    }

    const Bytes hostKey;
    CatalogStore catalog;
    HostsViewModel hosts;
    WorkspaceTreeViewModel tree;
    InboxViewModel inbox;
    JumpPaletteViewModel palette;
    std::unique_ptr<OpenChat> chat;
    std::shared_ptr<HostLink> link;
    /// The snapshots applied so far.
    std::size_t snapshots = 0;

private:
    void apply(const CatalogSnapshot& snapshot) {
        ++snapshots;
        catalog.apply(snapshot);
        hosts.apply(snapshot, hostKey);
        tree.apply(hostKey, snapshot.sessions, snapshot.workspaces, snapshot.tabs, snapshot.panes,
                   snapshot.attention, {}, {}, snapshot.tamloStale);
        inbox.apply(hostKey, snapshot.attention, snapshot.sessions, snapshot.workspaces,
                    snapshot.tabs, snapshot.panes);
        const auto& row = hosts.rows.value().front();
        palette.apply(hostKey, row.displayName(), row.presence, snapshot.attention,
                      snapshot.sessions, snapshot.workspaces, snapshot.tabs, snapshot.panes);
    }

    /// The link reports an unreachable host when it has lost the logical session, and the host
    /// has then forgotten the chat's subscription.
    void presenceChanged(HostPresence presence) {
        hosts.updatePresence(presence, hostKey);
        if (chat && (presence == HostPresence::unreachable || presence == HostPresence::unknown))
            chat->disconnect();
    }
};

std::vector<std::uint64_t> itemIndexes(const ChatViewModel& transcript) {
    std::vector<std::uint64_t> indexes;
    for (const auto& row : transcript.rows())
        indexes.push_back(row.itemIndex);
    return indexes;
}

/// first, first + 1, ..., last.
std::vector<std::uint64_t> run(std::uint64_t first, std::uint64_t last) {
    std::vector<std::uint64_t> indexes(last - first + 1);
    std::iota(indexes.begin(), indexes.end(), first);
    return indexes;
}

/// "user: <text>" or the assistant's markdown.
std::string textOf(const ChatTranscriptRow& row) {
    if (const auto* user = std::get_if<ChatRowKindCases::User>(&row.kind))
        return "user: " + user->markdown;
    if (const auto* assistant = std::get_if<ChatRowKindCases::Assistant>(&row.kind))
        return assistant->markdown;
    return "";
}

std::string textAt(const ChatViewModel& transcript, std::uint64_t itemIndex) {
    const auto& rows = transcript.rows();
    const auto row = std::ranges::find(rows, itemIndex, &ChatTranscriptRow::itemIndex);
    return row == rows.end() ? "" : textOf(*row);
}

bool isSettled(const ChatViewModel& transcript) {
    return !transcript.isLoading() && !transcript.isLoadingHistory() && !transcript.needsRefresh();
}

class PhoneOverHostLink : public StandInTest {
protected:
    /// Pairs the phone with the host and starts the client; returns once the catalog has come.
    Phone& connectPhone() {
        phone = std::make_unique<Phone>(scheduler, network, pairWithHost(), std::move(identity),
                                        folder);
        if (!waitUntil([&] { return phone->isConnected() && phone->catalog.snapshotSeq.value(); }))
            throw std::runtime_error("the phone did not connect");
        return *phone;
    }

    /// Opens the pane's chat and waits until its newest page shows and it takes messages.
    OpenChat& openChat(std::string_view paneId, std::uint32_t pageCount) {
        auto& chat = phone->open(paneId);
        chat.transcript.loadNewest(pageCount);
        if (!waitUntil([&] { return isSettled(chat.transcript) && chat.composer.canSubmit(); }))
            throw std::runtime_error("the chat did not open");
        return chat;
    }

    std::vector<StandIn::Json> chatSends() {
        return host.call("phone_frames", {{"kind", "chat_send"}});
    }

    /// The host's one live session.
    StandIn::Json hostSession() {
        const auto sessions = host.call("sessions");
        if (sessions.size() != 1)
            throw std::runtime_error("the host does not hold one session");
        return sessions[0];
    }

    /// The `before_item` of each chat read that came over the connection, in order.
    std::vector<std::uint64_t> readsOver(int connection) {
        std::vector<std::uint64_t> reads;
        for (const auto& frame : host.call("phone_frames", {{"kind", "chat_subscribe"}}))
            if (frame["connection"] == connection)
                reads.push_back(frame["chat_subscribe"]["before_item"].get<std::uint64_t>());
        return reads;
    }

    std::unique_ptr<Phone> phone;
};

TEST_F(PhoneOverHostLink, TheCatalogFillsTheHostListTheTreeTheInboxAndThePalette) {
    auto& phone = connectPhone();

    ASSERT_TRUE(waitUntil([&] { return phone.hosts.rows.value().front().isVerified(); }));
    const auto row = phone.hosts.rows.value().front();
    EXPECT_EQ(row.displayName(), "studio");
    EXPECT_EQ(row.monoLine(), "studio · Linux");
    EXPECT_EQ(row.connection,
              HostConnectionStatus(HostPresence::connected, HostConnectionRoute::lan));
    EXPECT_FALSE(row.isOffline());
    EXPECT_THAT(row.chips(), ElementsAre(HostsChip{"bubble.left", "1 session"},
                                         HostsChip{"folder", "2 workspaces"},
                                         HostsChip{"cube", "duvidud 0.1.0"}));
    EXPECT_EQ(phone.hosts.subtitle(), "1 paired · 1 connected");
    EXPECT_EQ(phone.catalog.panes.value().size(), 4u);

    // Host, session, workspace, tab, pane, in the catalog's own order.
    const auto& tree = phone.tree.hosts.value();
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0]->sessions.size(), 1u);
    const auto& session = tree[0]->sessions[0];
    EXPECT_EQ(session.name, "main");
    EXPECT_EQ(session.ambient, AmbientState::working);
    ASSERT_EQ(session.workspaces.size(), 2u);
    EXPECT_EQ(session.workspaces[0].name, "harbor");
    ASSERT_EQ(session.workspaces[1].tabs.size(), 1u);
    const auto& docs = session.workspaces[1].tabs[0];
    ASSERT_EQ(docs.panes.size(), 2u);
    EXPECT_EQ(docs.panes[0].title, "Draft the release notes");
    EXPECT_FALSE(docs.panes[1].isAgent);

    // Nothing needs the user yet; the three agent panes run, the latest to speak first.
    EXPECT_TRUE(phone.inbox.cards().empty());
    const auto running = phone.inbox.runningRows();
    ASSERT_EQ(running.size(), 3u);
    EXPECT_EQ(running[0].paneId, "pane-1");
    EXPECT_EQ(running[0].meta(), "claude · studio · harbor");
    EXPECT_EQ(phone.inbox.subtitle(), "1 host · 1 session");

    // An agent asks for permission: the catalog's event brings it to every model.
    host.call("ask_approval", {{"pane_id", "pane-2"}, {"summary", "Run the tide importer"}});
    ASSERT_TRUE(waitUntil([&] { return !phone.inbox.cards().empty(); }));
    const auto card = phone.inbox.cards().front();
    EXPECT_EQ(card.paneId, "pane-2");
    EXPECT_EQ(card.summary, "Run the tide importer");
    EXPECT_EQ(card.meta(), "studio · harbor · Review the tide tables");
    phone.inbox.open(card);
    EXPECT_EQ(phone.inbox.pendingOpen.value(),
              (InboxViewModel::OpenRequest{phone.hostKey, "pane-2", 1}));

    const auto& harbor = phone.tree.hosts.value()[0]->sessions[0].workspaces[0];
    EXPECT_TRUE(harbor.hasNeedsYou);
    EXPECT_EQ(harbor.ambient, AmbientState::blocked);
    EXPECT_EQ(harbor.tabs[0].panes[1].attentionKind, AttentionKind::needsYou);

    phone.palette.setQuery("tide");
    const auto& found = phone.palette.results.value();
    const auto pane = std::ranges::find_if(found, [](const JumpPaletteViewModel::RowRef& row) {
        return row->title == "Review the tide tables";
    });
    ASSERT_NE(pane, found.end());
    EXPECT_TRUE((*pane)->needsYou);
}

TEST_F(PhoneOverHostLink, PagesAChatFollowsItsAppendsAndSendsIntoIt) {
    host.call("append_chat", {{"pane_id", "pane-1"}, {"count", 100}});
    connectPhone();
    auto& chat = openChat("pane-1", 40);
    auto& transcript = chat.transcript;
    EXPECT_EQ(itemIndexes(transcript), run(61, 100));
    EXPECT_TRUE(transcript.hasMoreBefore());
    EXPECT_EQ(transcript.model(), "stand-in");

    // Older pages, until the first item.
    for (const std::uint64_t first : {21, 1}) {
        transcript.loadOlderPage(40);
        ASSERT_TRUE(waitUntil([&] {
            return isSettled(transcript) && transcript.rows().size() > 0 &&
                   transcript.rows().front().itemIndex == first;
        }));
    }
    EXPECT_EQ(itemIndexes(transcript), run(1, 100));
    EXPECT_FALSE(transcript.hasMoreBefore());

    // The agent goes on talking.
    host.call("append_chat", {{"pane_id", "pane-1"}, {"count", 2}});
    ASSERT_TRUE(waitUntil([&] { return transcript.rows().size() == 102; }));
    EXPECT_EQ(textAt(transcript, 102), "Message 102");

    // The user answers: the draft clears once the host has written it, and the agent replies.
    auto& composer = chat.composer;
    composer.setDraft("Run the importer again");
    ASSERT_TRUE(composer.submitDraft({}));
    ASSERT_TRUE(waitUntil([&] {
        return composer.submissionStatus() == ChatSubmissionStatus::hostWritten &&
               transcript.rows().size() == 104;
    }));
    EXPECT_EQ(composer.draft(), "");
    EXPECT_EQ(textAt(transcript, 103), "user: Run the importer again");
    EXPECT_EQ(textAt(transcript, 104), "On it: Run the importer again");
    EXPECT_EQ(itemIndexes(transcript), run(1, 104));

    const auto sends = chatSends();
    ASSERT_EQ(sends.size(), 1u);
    const auto& send = sends[0]["chat_send"];
    EXPECT_EQ(send["text"], "Run the importer again");
    EXPECT_EQ(send["session_id"], transcript.sessionId());
    EXPECT_EQ(send["generation"], transcript.state()->generation);
}

TEST_F(PhoneOverHostLink, RecoversTheDraftOfASendCutOffAndCatchesUpWhenTheHostIsBack) {
    host.call("append_chat", {{"pane_id", "pane-1"}, {"count", 60}});
    auto& phone = connectPhone();
    auto& chat = openChat("pane-1", 60);
    auto& transcript = chat.transcript;
    auto& composer = chat.composer;
    ASSERT_EQ(itemIndexes(transcript), run(1, 60));

    // The host carries the send out, but the link drops before its answer leaves.
    host.call("mishandle", {{"mode", "drop"}, {"request", "chat_send"}, {"times", 1}});
    composer.setDraft("Ship the release");
    ASSERT_TRUE(composer.submitDraft({}));
    ASSERT_TRUE(
        waitUntil([&] { return composer.submissionStatus() == ChatSubmissionStatus::unknown; }));
    EXPECT_TRUE(transcript.needsRefresh());
    EXPECT_EQ(composer.draft(), "Ship the release");
    EXPECT_EQ(composer.submittedDraft(), "Ship the release");

    // Its outcome unproven, the user's review keeps the text as a recovery draft.
    composer.reviewSubmission();
    ASSERT_EQ(composer.recoveryDrafts().size(), 1u);
    const auto recovered = composer.recoveryDrafts()[0];
    EXPECT_EQ(recovered.text, "Ship the release");
    EXPECT_EQ(composer.submittedDraft(), std::nullopt);
    composer.setDraft("");
    ASSERT_TRUE(composer.restoreRecoveryDraft(recovered.id));
    EXPECT_EQ(composer.draft(), "Ship the release");

    // The link comes back on a new session, while the agent has gone on talking.
    ASSERT_TRUE(waitUntil([&] { return phone.isConnected(); }));
    EXPECT_FALSE(phone.hosts.rows.value().front().isOffline());
    const auto reconnected = hostSession()["connection"].get<int>();
    host.call("append_chat", {{"pane_id", "pane-1"}, {"count", 80}});

    // The newest page does not reach the rows on screen, so older pages of 50 are read until one
    // does, and everything new shows at once after the rows that stayed.
    transcript.loadNewest(30);
    ASSERT_TRUE(waitUntil([&] { return isSettled(transcript) && transcript.rows().size() > 60; }));
    EXPECT_EQ(itemIndexes(transcript), run(1, 142));
    EXPECT_EQ(textAt(transcript, 61), "user: Ship the release");
    EXPECT_EQ(textAt(transcript, 62), "On it: Ship the release");
    EXPECT_EQ(textAt(transcript, 142), "Message 142");
    EXPECT_THAT(readsOver(reconnected), ElementsAre(0, 113, 63, 13));

    // The transcript shows the message arrived; nothing was sent twice, and the composer sends
    // again on the new session.
    EXPECT_EQ(chatSends().size(), 1u);
    ASSERT_TRUE(composer.dismissRecoveryDraft(recovered.id));
    composer.setDraft("And tag it");
    ASSERT_TRUE(waitUntil([&] { return composer.canSubmit(); }));
    ASSERT_TRUE(composer.submitDraft({}));
    ASSERT_TRUE(waitUntil([&] {
        return composer.submissionStatus() == ChatSubmissionStatus::hostWritten &&
               transcript.rows().size() == 144;
    }));
    EXPECT_EQ(composer.draft(), "");
    EXPECT_EQ(textAt(transcript, 143), "user: And tag it");
    EXPECT_EQ(chatSends().size(), 2u);
}

// A host that restarts holds its chat anew under the same names, so the newest page, read again
// on the new session's first catalog as after any lost session, can't continue the rows on screen:
// the transcript needs a refresh, and only the reload brings back a state to send from.
TEST_F(PhoneOverHostLink, AChatTakesMessagesAgainAfterItsHostRestartsOnceItIsReloaded) {
    auto& phone = connectPhone();
    auto& chat = openChat("pane-1", 20);
    auto& transcript = chat.transcript;
    auto& composer = chat.composer;
    composer.setDraft("Before");
    ASSERT_TRUE(composer.submitDraft({}));
    ASSERT_TRUE(waitUntil([&] { return transcript.rows().size() == 2; }));

    host.kill();
    ASSERT_TRUE(waitUntil([&] { return !phone.isConnected(); }));
    EXPECT_TRUE(transcript.needsRefresh());
    EXPECT_FALSE(composer.canSubmit());
    const std::size_t snapshotsBefore = phone.snapshots;
    host.start();
    ASSERT_TRUE(
        waitUntil([&] { return phone.isConnected() && phone.snapshots > snapshotsBefore; }));

    transcript.loadNewest(20);
    ASSERT_TRUE(waitUntil([&] { return !transcript.isLoading(); }));
    EXPECT_TRUE(transcript.needsRefresh());
    EXPECT_EQ(transcript.state(), std::nullopt);
    EXPECT_FALSE(composer.canSubmit());
    EXPECT_EQ(textAt(transcript, 2), "On it: Before");

    transcript.reloadLatest(20);
    ASSERT_TRUE(waitUntil([&] { return isSettled(transcript) && composer.canSubmit(); }));
    EXPECT_TRUE(transcript.rows().empty());
    composer.setDraft("After");
    ASSERT_TRUE(composer.submitDraft({}));
    ASSERT_TRUE(waitUntil([&] { return transcript.rows().size() == 2; }));
    EXPECT_EQ(textAt(transcript, 2), "On it: After");
    EXPECT_EQ(composer.submissionStatus(), ChatSubmissionStatus::hostWritten);
}

} // namespace
} // namespace velmor::testing
