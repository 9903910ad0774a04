// The phone's terminals, approvals, journal, agent starts and harness switches over a real link to
// the stand-in in the sandbox, wired to the link as the phone client wires them.

#include "StandInTest.h"

#include "VelmorCoreFFI/DeviceIdentity.h"
#include "VelmorKit/Agents/ActivityViewModel.h"
#include "VelmorKit/Agents/ApprovalViewModel.h"
#include "VelmorKit/Agents/HarnessSwitchViewModel.h"
#include "VelmorKit/Agents/StartAgentViewModel.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Terminal/TerminalViewModel.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace velmor::testing {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view clearScreen = "\x1b[2J\x1b[H";
constexpr std::string_view newLine = "\r\n";

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(newLine, at);
        lines.emplace_back(text.substr(at, end - at));
        if (end == std::string_view::npos)
            return lines;
        at = end + newLine.size();
    }
}

std::vector<std::string> lastLines(std::string_view text, std::size_t rows) {
    std::vector<std::string> lines = split(text);
    lines.erase(lines.begin(), lines.end() - std::min(rows, lines.size()));
    return lines;
}

std::string numbered(std::string_view what, int first, int last) {
    std::string text;
    for (int number = first; number <= last; ++number)
        text += std::string(what) + " " + std::to_string(number) + std::string(newLine);
    return text;
}

/// The embedding application's terminal surface, reduced to what the test reads: every output
/// handed to it, and the screen that those outputs draw. A line never wraps.
struct Surface {
    struct Output {
        Bytes bytes;
        bool full = false;
        TerminalGeometry geometry;
        bool operator==(const Output&) const = default;
    };

    /// The rows shown: the last full screen and what followed it.
    std::vector<std::string> screen() const {
        std::string text;
        for (const auto& output : outputs) {
            std::string bytes(output.bytes.begin(), output.bytes.end());
            if (output.full)
                text = bytes.substr(std::min(bytes.size(), clearScreen.size()));
            else
                text += bytes;
        }
        return lastLines(text, outputs.empty() ? 0 : outputs.back().geometry.rows);
    }

    TerminalGeometry size;
    std::vector<Output> outputs;
    std::int64_t browsedLines = 0;
};

/// What the surface's keyboard writes for the keys that the test presses.
std::optional<std::string> keyBytes(TerminalKey key) {
    switch (key) {
    case TerminalKey::enter:
        return "\r";
    case TerminalKey::controlC:
        return "\x03";
    default:
        return std::nullopt;
    }
}

/// One terminal pane on screen: its model and the surface that draws it.
struct OpenTerminal {
    Surface surface;
    std::unique_ptr<TerminalViewModel> model;

    bool holdsAttachment() const {
        return model->isAttached.value() || model->isAwaitingFirstFull.value();
    }
    bool isLive() const {
        return model->input().acceptsInput() && model->confirmedAtNewest.value().has_value();
    }
};

/// Asks the owner and leaves the answer to the test.
class Owner final : public ApprovalAuthenticating {
public:
    void authenticate(std::string_view reason, Completion<SystemResult<bool>> done) override {
        reasons.emplace_back(reason);
        pending_ = std::move(done);
    }

    bool isAsked() const { return pending_ != nullptr; }
    void answer(bool authenticated) { std::exchange(pending_, nullptr)(authenticated); }

    std::vector<std::string> reasons;

private:
    Completion<SystemResult<bool>> pending_;
};

/// The phone client for one paired host: the link's callbacks and frames feed the terminals and the
/// agent operations, which write through the link. The link runs over the LAN alone.
class Phone {
    Scheduler& scheduler_;

public:
    Phone(Scheduler& scheduler, Network& network, const PairedHost& paired, DeviceIdentity identity)
        : scheduler_(scheduler), deviceId(paired.deviceId) {
        HostLink::Callbacks callbacks;
        callbacks.onSnapshot = [this](const CatalogSnapshot& snapshot) { apply(snapshot); };
        callbacks.onPresence = [this](HostPresence presence) { presenceChanged(presence); };
        link = lanLink(scheduler, network, paired, std::move(identity), callbacks);
        link->onTransportWritable = [this](bool writable) {
            noteAuthority();
            for (auto& [paneId, terminal] : terminals)
                terminal->model->setTransportWritable(writable);
            resumeTerminals();
        };
        link->onConnectionChange = [this](const HostConnectionStatus&) { noteAuthority(); };
        link->onFrame = [this](const WireFrame& frame) { receive(frame); };
        link->setForeground(true);
        link->start();
    }

    ~Phone() {
        link->stop();
        // A terminal let go of ends its attachment through the link, which is declared after it
        // and so would go first.
        terminals.clear();
    }

    bool isConnected() const { return isLive(*link); }

    FrameSender sender() {
        return [this](FrameBody body) { return link->send(std::move(body)); };
    }

    /// Opens the terminal of a pane of the catalog on a surface of the given size. With history,
    /// the surface browses the pane's scroll-back itself. A second view of a pane needs a name of
    /// its own.
    OpenTerminal& openTerminal(const std::string& paneId, TerminalGeometry size, bool withHistory,
                               const std::string& name = {}) {
        auto& terminal =
            *terminals.emplace(name.empty() ? paneId : name, std::make_unique<OpenTerminal>())
                 .first->second;
        terminal.surface.size = size;
        const std::uint64_t epoch = paneNamed(paneId).epoch;
        terminal.model = std::make_unique<TerminalViewModel>(
            scheduler_, paneId, epoch, functions(paneId, epoch, terminal), 5s);
        auto& model = *terminal.model;
        model.onOutput = [&surface = terminal.surface](ByteSpan bytes, bool full,
                                                       TerminalGeometry geometry) {
            surface.outputs.push_back({Bytes(bytes.begin(), bytes.end()), full, geometry});
        };
        model.currentSurfaceGeometry = [&surface = terminal.surface] { return surface.size; };
        model.input().bind(
            [&model](std::string_view text) {
                return model.sendSurfaceInput(
                    ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            },
            [&model](TerminalKey key, const TerminalModifiers&) {
                const auto bytes = keyBytes(key);
                return bytes &&
                       model.sendSurfaceInput(ByteSpan(
                           reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
            });
        if (withHistory)
            model.history().scrollHandler = [&surface = terminal.surface](std::int32_t lines) {
                surface.browsedLines += lines;
            };
        model.setTransportWritable(link->isTransportWritable());
        model.subscribe(size.rows, size.columns);
        return terminal;
    }

    /// Shows one permission request of the catalog.
    ApprovalViewModel& showApproval(const Attention& attention) {
        ApprovalViewModel::Facts facts;
        facts.isForegroundAndRelayReady = [this] {
            return link->isTransportWritable() && link->decisionRelaySupported() &&
                   link->decisionAuthorityTransportId().has_value();
        };
        facts.liveRoute = [this](std::string_view paneId, std::uint64_t epoch) {
            return std::ranges::any_of(catalog.panes, [&](const Pane& pane) {
                return pane.paneId == paneId && pane.epoch == epoch && !pane.exit;
            });
        };
        facts.isCurrentAttention = [this](const Attention& shown) {
            return std::ranges::find(catalog.attention, shown) != catalog.attention.end();
        };
        facts.authorityGeneration = [this] { return authorityGeneration_; };
        facts.physicalAuthority = [this] { return link->decisionAuthorityTransportId(); };
        auto& approval = *approvals.emplace_back(
            std::make_unique<ApprovalViewModel>(scheduler_, deviceId, facts, sender()));
        approval.apply(attention);
        return approval;
    }

    const Pane& paneNamed(std::string_view paneId) const {
        const auto pane = std::ranges::find(catalog.panes, paneId, &Pane::paneId);
        if (pane == catalog.panes.end())
            throw std::runtime_error("no such pane in the catalog");
        return *pane;
    }

    const Bytes deviceId;
    CatalogSnapshot catalog;
    /// By name, which is the pane's id unless another was given.
    std::map<std::string, std::unique_ptr<OpenTerminal>> terminals;
    std::vector<std::unique_ptr<ApprovalViewModel>> approvals;
    std::unique_ptr<ActivityViewModel> activity;
    std::unique_ptr<StartAgentViewModel> startAgent;
    std::unique_ptr<HarnessSwitchViewModel> harnessSwitch;
    std::shared_ptr<HostLink> link;

private:
    /// The link's terminal calls for one pane. After a drop the terminal resumes without taking
    /// the pane over, checked against the catalog of the new session.
    TerminalViewModel::Functions functions(const std::string& paneId, std::uint64_t epoch,
                                           OpenTerminal& terminal) {
        TerminalViewModel::Functions f;
        f.beginAttachment = [this, paneId, epoch, &terminal](std::uint32_t rows,
                                                             std::uint32_t cols) {
            if (terminal.model->isReconnecting.value())
                return link->resumeTerminal(paneId, epoch, rows, cols, catalog);
            return link->beginTerminal(paneId, epoch, rows, cols);
        };
        f.acceptFrame = [this](const WireFrame&) { return judged_; };
        f.sendInput = [this](const TerminalAttachmentRoute& route, ByteSpan bytes) {
            return link->sendTerminalInput(route, bytes);
        };
        f.sendResize = [this](const TerminalAttachmentRoute& route, std::uint32_t rows,
                              std::uint32_t cols) {
            return link->sendTerminalResize(route, rows, cols);
        };
        f.sendScroll = [this](const TerminalAttachmentRoute& route, std::int32_t lines) {
            return link->sendTerminalScroll(route, lines);
        };
        f.endAttachment = [this](const TerminalAttachmentRoute& route) {
            link->endTerminal(route);
        };
        f.failAttachment = [this](const TerminalAttachmentRoute& route) {
            link->failTerminal(route);
        };
        f.sendHistory = [this](const TerminalAttachmentRoute& route) {
            return link->sendTerminalHistory(route);
        };
        f.cancelHistory = [this](const TerminalAttachmentRoute& route, std::uint64_t sequence) {
            link->cancelTerminalHistory(route, sequence);
        };
        f.now = [this] { return scheduler_.wallClock(); };
        return f;
    }

    /// The guard judges each frame once, however many terminals are open, and every terminal
    /// takes that one judgement.
    void receive(const WireFrame& frame) {
        judged_ = link->acceptTerminalFrame(frame);
        for (auto& [paneId, terminal] : terminals)
            terminal->model->receive(frame);
        judged_.reset();
        if (activity)
            activity->receive(frame);
        if (startAgent)
            startAgent->receive(frame);
        if (harnessSwitch)
            harnessSwitch->receive(frame);
    }

    void apply(const CatalogSnapshot& snapshot) {
        catalog = snapshot;
        hasFreshCatalog_ = true;
        for (auto& [name, terminal] : terminals) {
            auto& model = *terminal->model;
            const auto pane = std::ranges::find_if(snapshot.panes, [&](const Pane& pane) {
                return pane.paneId == model.paneId() && pane.epoch == model.epoch();
            });
            if (pane == snapshot.panes.end())
                model.routeBecameUnavailable();
            else
                model.apply(*pane);
        }
        if (startAgent)
            startAgent->apply(snapshot);
        resumeTerminals();
    }

    /// The link has lost the logical session, and the host the attachments with it: to each
    /// terminal that held one, its connection has closed.
    void presenceChanged(HostPresence presence) {
        if (presence != HostPresence::unreachable && presence != HostPresence::unknown)
            return;
        hasFreshCatalog_ = false;
        for (auto& [paneId, terminal] : terminals) {
            if (terminal->holdsAttachment())
                terminal->model->receiveValidated(
                    SessionClient::TerminalFrameResult::ConnectionClosed{});
        }
        if (harnessSwitch)
            harnessSwitch->disconnect();
    }

    /// Attaches again each terminal that lost its attachment, once the new session's catalog has
    /// come.
    void resumeTerminals() {
        if (!hasFreshCatalog_ || !link->isTransportWritable())
            return;
        for (auto& [paneId, terminal] : terminals) {
            if (terminal->model->isReconnecting.value() && !terminal->holdsAttachment())
                terminal->model->subscribe(terminal->surface.size.rows,
                                           terminal->surface.size.columns);
        }
        if (harnessSwitch)
            harnessSwitch->setObservationAvailable(true);
    }

    void noteAuthority() {
        if (const auto authority = link->decisionAuthorityTransportId(); authority != authority_) {
            authority_ = authority;
            ++authorityGeneration_;
        }
    }

    std::optional<SessionClient::TerminalFrameResult> judged_;
    bool hasFreshCatalog_ = false;
    std::optional<std::uint64_t> authority_;
    std::uint64_t authorityGeneration_ = 0;
};

Surface::Output outputOf(const StandIn::Json& sent) {
    return {StandIn::bytes(sent["bytes"]), sent["full"].get<bool>(),
            TerminalGeometry{sent["rows"].get<std::uint32_t>(), sent["cols"].get<std::uint32_t>()}};
}

std::string textOf(const Surface::Output& output) {
    return std::string(output.bytes.begin(), output.bytes.end());
}

class TerminalsAndAgentsOverHostLink : public StandInTest {
protected:
    /// Pairs the phone with the host and starts the client; returns once the catalog has come.
    Phone& connectPhone() {
        phone = std::make_unique<Phone>(scheduler, network, pairWithHost(), std::move(identity));
        if (!waitUntil([&] { return phone->isConnected() && phone->catalog.snapshotSeq; }))
            throw std::runtime_error("the phone did not connect");
        return *phone;
    }

    /// Every output that the host sent for the pane, in order.
    std::vector<Surface::Output> hostOutputs(std::string_view paneId) {
        std::vector<Surface::Output> outputs;
        for (const auto& sent : host.call("terminal_outputs", {{"pane_id", paneId}}))
            outputs.push_back(outputOf(sent));
        return outputs;
    }

    /// The connections that the pane's outputs went to.
    std::set<int> outputConnections(std::string_view paneId) {
        std::set<int> connections;
        for (const auto& sent : host.call("terminal_outputs", {{"pane_id", paneId}}))
            connections.insert(sent["connection"].get<int>());
        return connections;
    }

    /// The surface has drawn all that the host has sent it.
    bool caughtUp(const OpenTerminal& terminal, std::string_view paneId) {
        return terminal.surface.outputs.size() == hostOutputs(paneId).size();
    }

    /// ... and the pane has been redrawn at that size.
    bool drawnAt(const OpenTerminal& terminal, std::string_view paneId, TerminalGeometry size) {
        const auto& outputs = terminal.surface.outputs;
        return !outputs.empty() && outputs.back().full && outputs.back().geometry == size &&
               caughtUp(terminal, paneId);
    }

    /// The attachments that the host holds for the pane.
    std::size_t hostAttachments(std::string_view paneId) {
        return host.call("terminal", {{"pane_id", paneId}})["attachments"].size();
    }

    /// Opens the four panes' terminals and waits until each is live.
    std::vector<OpenTerminal*> openFourTerminals(Phone& phone) {
        std::vector<OpenTerminal*> open;
        for (const std::string paneId : {"pane-1", "pane-2", "pane-3", "pane-4"})
            open.push_back(&phone.openTerminal(paneId, {24, 80}, false));
        if (!waitUntil([&] { return std::ranges::all_of(open, &OpenTerminal::isLive); }))
            throw std::runtime_error("the four terminals did not go live");
        return open;
    }

    /// Types into the pane's terminal, and waits until the host has echoed it to the surface.
    bool typesInto(OpenTerminal& terminal, std::string_view paneId, const std::string& text) {
        return terminal.model->input().paste(text + "\r") && waitUntil([&] {
                   return hostText(paneId).ends_with(text + "\r\n") && caughtUp(terminal, paneId);
               });
    }

    std::string hostText(std::string_view paneId) {
        return host.call("terminal", {{"pane_id", paneId}})["text"];
    }

    /// The rows that the pane shows at the bottom of its output.
    std::vector<std::string> hostScreen(std::string_view paneId) {
        const auto terminal = host.call("terminal", {{"pane_id", paneId}});
        return lastLines(terminal["text"].get<std::string>(), terminal["rows"].get<std::size_t>());
    }

    std::vector<StandIn::Json> phoneFrames(std::string_view kind, std::string_view paneId) {
        std::vector<StandIn::Json> frames;
        for (const auto& frame : host.call("phone_frames", {{"kind", kind}}))
            if (frame[kind]["pane_id"] == paneId)
                frames.push_back(frame[kind]);
        return frames;
    }

    std::optional<Attention> catalogAttention(std::string_view paneId) const {
        const auto& items = phone->catalog.attention;
        const auto item = std::ranges::find(items, paneId, &Attention::paneId);
        return item == items.end() ? std::nullopt : std::optional(*item);
    }

    /// The host's journal entries of one kind, oldest first, as "target outcome".
    std::vector<std::string> hostJournal(std::string_view op) {
        std::vector<std::string> entries;
        for (const auto& entry : host.call("journal"))
            if (entry["op"] == op)
                entries.push_back(entry["target"].get<std::string>() + " " +
                                  entry["outcome"].get<std::string>());
        return entries;
    }

    std::unique_ptr<Phone> phone;
};

TEST_F(TerminalsAndAgentsOverHostLink,
       TwoTerminalsAreTypedIntoResizedScrolledAndResumedWithoutLossOrRepeat) {
    host.call("write_terminal", {{"pane_id", "pane-4"}, {"text", numbered("boot", 1, 40)}});
    host.call("write_terminal", {{"pane_id", "pane-1"}, {"text", numbered("build step", 1, 40)}});
    auto& phone = connectPhone();
    auto& shell = phone.openTerminal("pane-4", {24, 80}, true);
    auto& agent = phone.openTerminal("pane-1", {20, 100}, false);
    ASSERT_TRUE(waitUntil([&] { return shell.isLive() && agent.isLive(); }));
    EXPECT_EQ(shell.surface.screen(), hostScreen("pane-4"));
    EXPECT_EQ(agent.surface.screen(), hostScreen("pane-1"));

    // Typed into the shell, and a draft submitted into it: the host echoes both.
    auto& input = shell.model->input();
    ASSERT_TRUE(input.paste("echo one"));
    ASSERT_TRUE(input.press(TerminalKey::enter));
    std::optional<TerminalSubmissionOutcome> submitted;
    ASSERT_TRUE(shell.model->submitDraft("ls -l", phone.sender(),
                                         [&](const auto& outcome) { submitted = outcome; }));
    ASSERT_TRUE(waitUntil([&] { return submitted && caughtUp(shell, "pane-4"); }));
    EXPECT_EQ(*submitted, TerminalSubmissionOutcome::written());
    EXPECT_TRUE(hostText("pane-4").ends_with("boot 40\r\necho one\r\nls -l\r\n"));
    EXPECT_EQ(shell.surface.screen(), hostScreen("pane-4"));

    // The shell's surface grows: the host redraws the pane at the new size.
    shell.surface.size = {30, 100};
    shell.model->surfaceResized(30, 100);
    ASSERT_TRUE(waitUntil([&] { return drawnAt(shell, "pane-4", {30, 100}); }));
    EXPECT_EQ(shell.model->geometry.value(), (TerminalGeometry{30, 100}));
    EXPECT_EQ(shell.surface.screen(), hostScreen("pane-4"));

    // The agent's view scrolls on the host, and comes back to the newest output.
    std::vector<std::optional<bool>> atNewest;
    agent.model->scrollInteractionBegan();
    agent.model->surfaceScrolled(5);
    agent.model->scrollInteractionEnded(
        [&](std::optional<bool> value) { atNewest.push_back(value); });
    ASSERT_TRUE(waitUntil([&] { return !atNewest.empty(); }));
    EXPECT_THAT(atNewest, ElementsAre(false));
    EXPECT_EQ(agent.model->confirmedAtNewest.value(), false);
    EXPECT_TRUE(agent.model->showsScrollToNewest());
    EXPECT_EQ(agent.surface.screen().back(), "build step 36");
    agent.model->scrollToNewest();
    ASSERT_TRUE(waitUntil([&] { return agent.model->confirmedAtNewest.value() == true; }));
    EXPECT_FALSE(agent.model->isReturningToNewest.value());
    EXPECT_EQ(agent.surface.screen(), hostScreen("pane-1"));
    const auto agentScrolls = phoneFrames("terminal_scroll", "pane-1");
    ASSERT_EQ(agentScrolls.size(), 2u);
    EXPECT_EQ(agentScrolls[0]["lines"], 5);
    EXPECT_EQ(agentScrolls[1]["lines"], -TerminalViewModel::maximumScrollRun);

    // The shell scrolls up into the history that it has read, and the host is not asked.
    ASSERT_TRUE(waitUntil([&] {
        const auto& snapshot = shell.model->history().snapshot();
        return snapshot &&
               std::string(snapshot->bytes.begin(), snapshot->bytes.end()) == hostText("pane-4");
    }));
    shell.model->surfaceScrolled(3);
    EXPECT_TRUE(shell.model->history().isBrowsing());
    EXPECT_EQ(shell.surface.browsedLines, 3);
    EXPECT_TRUE(shell.model->showsScrollToNewest());
    shell.model->scrollToNewest();
    EXPECT_FALSE(shell.model->history().isBrowsing());
    EXPECT_TRUE(phoneFrames("terminal_scroll", "pane-4").empty());

    // The link drops once the surfaces have drawn everything, and the host can't be reached while
    // both panes go on printing and the phone turns.
    ASSERT_TRUE(waitUntil([&] { return caughtUp(shell, "pane-4") && caughtUp(agent, "pane-1"); }));
    host.call("set_lan", {{"listening", false}});
    host.call("drop");
    ASSERT_TRUE(waitUntil([&] {
        return shell.model->isReconnecting.value() && agent.model->isReconnecting.value();
    }));
    EXPECT_FALSE(shell.model->input().acceptsInput());
    host.call("write_terminal", {{"pane_id", "pane-4"}, {"text", numbered("away", 1, 3)}});
    host.call("write_terminal", {{"pane_id", "pane-1"}, {"text", numbered("away", 1, 30)}});
    shell.surface.size = {20, 90};
    shell.model->surfaceResized(20, 90);
    host.call("set_lan", {{"listening", true}});

    // Both resume without taking their panes over; the shell's surface then sets its new size.
    ASSERT_TRUE(waitUntil([&] {
        return shell.isLive() && agent.isLive() && !shell.model->isReconnecting.value() &&
               !agent.model->isReconnecting.value() && drawnAt(shell, "pane-4", {20, 90});
    }));
    EXPECT_EQ(shell.model->reconnectAttempt.value(), 1);
    for (const std::string_view paneId : {"pane-4", "pane-1"}) {
        const auto attachments = host.call("terminal", {{"pane_id", paneId}})["attachments"];
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_TRUE(attachments[0]["resumed"].get<bool>());
    }
    EXPECT_EQ(shell.model->geometry.value(), (TerminalGeometry{20, 90}));
    const auto shellResizes = phoneFrames("resize", "pane-4");
    ASSERT_EQ(shellResizes.size(), 2u);
    EXPECT_EQ(shellResizes[1]["rows"], 20);
    EXPECT_EQ(shellResizes[1]["cols"], 90);
    EXPECT_TRUE(phoneFrames("resize", "pane-1").empty());

    // Typed into again, while the agent prints on.
    ASSERT_TRUE(shell.model->input().paste("echo two\r"));
    host.call("write_terminal", {{"pane_id", "pane-1"}, {"text", numbered("back", 1, 2)}});
    ASSERT_TRUE(waitUntil([&] {
        return hostText("pane-4").ends_with("echo two\r\n") && caughtUp(shell, "pane-4") &&
               caughtUp(agent, "pane-1");
    }));

    // Each surface took every output that the host sent it, in order and once, before the drop
    // and after; and it shows what the pane shows, the lines printed while away among them.
    for (const auto& [paneId, terminal] :
         {std::pair<std::string_view, OpenTerminal*>{"pane-4", &shell}, {"pane-1", &agent}}) {
        SCOPED_TRACE(paneId);
        EXPECT_EQ(terminal->surface.outputs, hostOutputs(paneId));
        EXPECT_EQ(outputConnections(paneId).size(), 2u);
        EXPECT_EQ(terminal->surface.screen(), hostScreen(paneId));
    }
    EXPECT_EQ(textOf(agent.surface.outputs.back()), numbered("back", 1, 2));
    const auto agentScreen = agent.surface.screen();
    EXPECT_EQ(agentScreen.front(), "away 14");
    EXPECT_EQ(std::ranges::count(agentScreen, "away 30"), 1);

    // The history read after the resume holds the whole output, the lines printed away included.
    ASSERT_TRUE(waitUntil([&] {
        const auto& snapshot = shell.model->history().snapshot();
        return snapshot &&
               std::string(snapshot->bytes.begin(), snapshot->bytes.end()) == hostText("pane-4");
    }));
}

TEST_F(TerminalsAndAgentsOverHostLink, RefusesAFifthTerminalAloneWhileTheSessionAndTheOthersGoOn) {
    auto& phone = connectPhone();
    const std::vector<OpenTerminal*> four = openFourTerminals(phone);
    const std::shared_ptr<SessionClient> session = phone.link->client();

    // A second view of the shell would be the fifth attachment: it alone is refused, and says why.
    auto& fifth = phone.openTerminal("pane-4", {24, 80}, false, "second shell");
    EXPECT_TRUE(fifth.model->isRefusedForTooManyTerminals.value());
    EXPECT_FALSE(fifth.model->isReconnecting.value());
    EXPECT_FALSE(fifth.holdsAttachment());
    EXPECT_EQ(phoneFrames("subscribe", "pane-4").size(), 1u);

    // The session and the four terminals go on as they were.
    ASSERT_TRUE(typesInto(*four[3], "pane-4", "echo still here"));
    EXPECT_TRUE(phone.link->client() == session) << "the session was rebuilt";
    EXPECT_TRUE(phone.isConnected());
    for (const OpenTerminal* terminal : four) {
        EXPECT_TRUE(terminal->isLive());
        EXPECT_EQ(terminal->model->reconnectAttempt.value(), 0);
    }

    // Once one of them is closed, the fifth opens.
    four[0]->model->close();
    ASSERT_TRUE(waitUntil([&] { return hostAttachments("pane-1") == 0; }));
    ASSERT_TRUE(fifth.model->subscribe(24, 80));
    EXPECT_FALSE(fifth.model->isRefusedForTooManyTerminals.value());
    ASSERT_TRUE(waitUntil([&] { return fifth.isLive(); }));
    EXPECT_EQ(hostAttachments("pane-4"), 2u);
    EXPECT_TRUE(phone.link->client() == session) << "the session was rebuilt";
}

TEST_F(TerminalsAndAgentsOverHostLink, EndsTheAttachmentOfATerminalLetGoOfWithoutClosingIt) {
    auto& phone = connectPhone();
    openFourTerminals(phone);
    const std::shared_ptr<SessionClient> session = phone.link->client();

    // The screen of the first pane goes away without closing its terminal.
    phone.terminals.erase("pane-1");
    EXPECT_TRUE(waitUntil([&] { return hostAttachments("pane-1") == 0; }, 10s));

    // Its place is free for another.
    auto& other = phone.openTerminal("pane-4", {24, 80}, false, "second shell");
    EXPECT_FALSE(other.model->isRefusedForTooManyTerminals.value());
    ASSERT_TRUE(waitUntil([&] { return other.isLive(); }, 10s));
    EXPECT_TRUE(phone.link->client() == session) << "the session was rebuilt";
}

TEST_F(TerminalsAndAgentsOverHostLink, AllowsOneRequestAndDeniesAnotherOnlyOnceTheOwnerAgrees) {
    auto& phone = connectPhone();
    Owner owner;
    const auto decisions = [&] { return host.call("phone_frames", {{"kind", "decision"}}); };
    const auto show = [&](std::string_view paneId) -> ApprovalViewModel& {
        host.call("ask_approval", {{"pane_id", paneId}, {"summary", "Run the tide importer"}});
        if (!waitUntil([&] { return catalogAttention(paneId).has_value(); }))
            throw std::runtime_error("the request did not come");
        auto& approval = phone.showApproval(*catalogAttention(paneId));
        if (!waitUntil([&] { return approval.canDecide(); }))
            throw std::runtime_error("the request can't be decided");
        return approval;
    };

    // The owner is asked before anything goes out, and allows the request.
    auto& allowed = show("pane-2");
    EXPECT_EQ(allowed.unavailableReason("studio", "codex", true), std::nullopt);
    allowed.decide(DecisionBehavior::allowOnce, owner);
    ASSERT_TRUE(owner.isAsked());
    EXPECT_EQ(allowed.outcome(), ApprovalViewModel::Outcome::authenticating);
    EXPECT_FALSE(allowed.canDecide());
    EXPECT_TRUE(decisions().empty());
    owner.answer(true);
    EXPECT_EQ(allowed.outcome(), ApprovalViewModel::Outcome::sent);

    // The host lets the agent go on, and the request leaves the catalog.
    ASSERT_TRUE(waitUntil([&] { return !catalogAttention("pane-2"); }));
    EXPECT_EQ(phone.paneNamed("pane-2").ambient, AmbientState::working);
    EXPECT_EQ(allowed.unavailableReason("studio", "codex", true),
              ApprovalUnavailableReason(ApprovalUnavailableReasonCases::Sent{}));

    // The owner first refuses to deny the next one: nothing goes out, and it can be decided again.
    auto& denied = show("pane-3");
    denied.decide(DecisionBehavior::deny, owner);
    owner.answer(false);
    EXPECT_EQ(denied.outcome(), ApprovalViewModel::Outcome::refused);
    EXPECT_EQ(decisions().size(), 1u);
    ASSERT_TRUE(denied.canDecide());
    denied.decide(DecisionBehavior::deny, owner);
    owner.answer(true);
    EXPECT_EQ(denied.outcome(), ApprovalViewModel::Outcome::sent);
    ASSERT_TRUE(waitUntil([&] { return !catalogAttention("pane-3"); }));

    // The link drops while the owner is asked: the answer comes under another authority and sends
    // nothing, though the host still holds the request on the new session.
    auto& stale = show("pane-1");
    stale.decide(DecisionBehavior::allowOnce, owner);
    host.call("drop");
    ASSERT_TRUE(waitUntil([&] { return !phone.isConnected(); }));
    ASSERT_TRUE(waitUntil([&] {
        return phone.isConnected() && phone.link->decisionAuthorityTransportId().has_value();
    }));
    EXPECT_EQ(stale.outcome(), ApprovalViewModel::Outcome::authenticating);
    owner.answer(true);
    EXPECT_EQ(stale.outcome(), ApprovalViewModel::Outcome::refused);
    EXPECT_EQ(decisions().size(), 2u);
    EXPECT_TRUE(catalogAttention("pane-1"));
    EXPECT_THAT(owner.reasons,
                ::testing::Each(std::string(ApprovalViewModel::authenticationReason)));

    std::vector<std::string> sent;
    for (const auto& frame : decisions())
        sent.push_back(frame["decision"]["pane_id"].get<std::string>() + " " +
                       frame["decision"]["behavior"].get<std::string>());
    EXPECT_THAT(
        sent, ElementsAre("pane-2 DECISION_BEHAVIOR_ALLOW_ONCE", "pane-3 DECISION_BEHAVIOR_DENY"));
    EXPECT_THAT(hostJournal("decision"), ElementsAre("pane-2 allow_once", "pane-3 deny"));
}

TEST_F(TerminalsAndAgentsOverHostLink, PagesTheJournalFromTheNewestEntryBack) {
    host.call("fill_journal", {{"count", 120}});
    auto& phone = connectPhone();
    phone.activity = std::make_unique<ActivityViewModel>(phone.sender());
    auto& activity = *phone.activity;
    const auto pageIn = [&] { return waitUntil([&] { return !activity.isLoading(); }); };
    const auto sequenceNumbers = [&] {
        std::vector<std::uint64_t> numbers;
        for (const auto& entry : activity.entries())
            numbers.push_back(entry.seq);
        return numbers;
    };
    const auto descending = [](std::uint64_t first, std::uint64_t last) {
        std::vector<std::uint64_t> numbers;
        for (std::uint64_t seq = first; seq >= last; --seq)
            numbers.push_back(seq);
        return numbers;
    };

    // One request at a time, each before the last entry held.
    activity.loadNextPage(50);
    activity.loadNextPage(50);
    ASSERT_TRUE(pageIn());
    activity.loadNextPage(50);
    ASSERT_TRUE(pageIn());
    EXPECT_EQ(sequenceNumbers(), descending(120, 21));
    EXPECT_TRUE(activity.hasMore());

    // The user clears the oldest entry held, and the host turns the next request down: the error
    // settles the request, and the page after it still starts before the cleared entry.
    activity.clear(21);
    host.call("mishandle", {{"mode", "refuse"}, {"request", "journal_request"}, {"times", 1}});
    activity.loadNextPage(50);
    ASSERT_TRUE(pageIn());
    EXPECT_EQ(activity.entries().size(), 99u);
    activity.loadNextPage(50);
    ASSERT_TRUE(pageIn());
    auto expected = descending(120, 22);
    const auto oldest = descending(20, 1);
    expected.insert(expected.end(), oldest.begin(), oldest.end());
    EXPECT_EQ(sequenceNumbers(), expected);
    EXPECT_FALSE(activity.hasMore());

    // The journal has ended: nothing more is asked.
    activity.loadNextPage(50);
    EXPECT_FALSE(activity.isLoading());
    std::vector<std::uint64_t> before;
    for (const auto& frame : host.call("phone_frames", {{"kind", "journal_request"}}))
        before.push_back(frame["journal_request"].value("before_seq", std::uint64_t{0}));
    EXPECT_THAT(before, ElementsAre(0, 71, 21, 21));
}

TEST_F(TerminalsAndAgentsOverHostLink, StartsAnAgentAndFollowsItsMoveToAnotherHarness) {
    auto& phone = connectPhone();
    phone.startAgent = std::make_unique<StartAgentViewModel>(
        StartAgentTarget::WorkspaceId{"workspace-2"}, phone.sender());
    auto& starting = *phone.startAgent;
    starting.apply(phone.catalog);
    ASSERT_EQ(starting.engines().size(), 2u);

    // The host starts the agent in a new tab, and the pane shows once the catalog lists it.
    starting.start("claude", "Write the changelog");
    EXPECT_TRUE(starting.isPending());
    ASSERT_TRUE(waitUntil([&] { return starting.startedPaneId().has_value(); }));
    const Pane started = phone.paneNamed(*starting.startedPaneId());
    EXPECT_EQ(started.engine, "claude");
    const auto& tabs = phone.catalog.tabs;
    const auto tab = std::ranges::find(tabs, started.tabId, &Tab::tabId);
    ASSERT_NE(tab, tabs.end());
    EXPECT_EQ(tab->workspaceId, "workspace-2");
    const auto firstItems = host.call("chat", {{"pane_id", started.paneId}});
    ASSERT_EQ(firstItems.size(), 1u);
    EXPECT_EQ(firstItems[0]["user"]["text"], "Write the changelog");
    EXPECT_THAT(hostJournal("start_agent"), ElementsAre("claude ok"));

    // Its conversation moves to codex, which the host keeps opening for now.
    host.call("hold_switches", {{"held", true}});
    phone.harnessSwitch = std::make_unique<HarnessSwitchViewModel>(
        scheduler,
        HarnessSwitchViewModel::Source{.paneId = started.paneId,
                                       .epoch = started.epoch,
                                       .deviceId = phone.deviceId,
                                       .hostname = "studio",
                                       .workspaceName = "almanac",
                                       .title = started.title,
                                       .engine = started.engine},
        phone.sender());
    auto& move = *phone.harnessSwitch;
    move.discover();
    ASSERT_TRUE(waitUntil([&] { return move.canSwitch(); }));
    EXPECT_THAT(move.targets(), ElementsAre(HarnessSwitchTarget{"codex", "Codex", ""}));
    EXPECT_EQ(move.sourceSessionId(), "conversation-" + started.paneId);
    EXPECT_EQ(move.messageCount(), 1u);
    move.start(false);
    ASSERT_TRUE(waitUntil([&] { return move.state() == HarnessSwitchPresentationState::opening; }));
    EXPECT_TRUE(move.conversationPrepared());

    // The link drops before the switch is done: its outcome is unknown, and back on a new session
    // the model asks for its status rather than starting it again.
    host.call("drop");
    ASSERT_TRUE(waitUntil([&] { return move.state() == HarnessSwitchPresentationState::unknown; }));
    EXPECT_EQ(move.detail(), "Reconnect to the host, then check status.");
    const auto statusRequests = [&] {
        std::size_t count = 0;
        for (const auto& frame : host.call("phone_frames", {{"kind", "harness_switch_request"}}))
            count +=
                frame["harness_switch_request"]["kind"] == "HARNESS_SWITCH_REQUEST_KIND_STATUS";
        return count;
    };
    ASSERT_TRUE(waitUntil([&] {
        return statusRequests() > 0 && move.state() == HarnessSwitchPresentationState::opening;
    }));
    EXPECT_FALSE(move.resolveDestination(phone.catalog));

    // The host finishes it; the next status shows it ready, and the pane is found in the catalog.
    host.call("hold_switches", {{"held", false}});
    ASSERT_TRUE(waitUntil([&] { return move.state() == HarnessSwitchPresentationState::ready; }));
    const auto destination = move.resolveDestination(phone.catalog);
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->engine, "codex");
    EXPECT_EQ(destination->tabId, started.tabId);
    EXPECT_EQ(destination->paneId, move.destinationPaneId());
    EXPECT_TRUE(move.takeCompletionNotice());
    EXPECT_FALSE(move.takeCompletionNotice());
    EXPECT_EQ(host.call("chat", {{"pane_id", destination->paneId}}), firstItems);

    std::size_t starts = 0;
    for (const auto& frame : host.call("phone_frames", {{"kind", "harness_switch_request"}}))
        starts += frame["harness_switch_request"]["kind"] == "HARNESS_SWITCH_REQUEST_KIND_START";
    EXPECT_EQ(starts, 1u);
}

} // namespace
} // namespace velmor::testing
