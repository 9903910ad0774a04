// A small client of paired hosts, built on the client library as a phone application embeds it.
// With an invite it pairs with that host first, asking whether the words match those that the
// host shows. Then it connects to every paired host and prints each host's workspaces whenever
// its catalog changes them, until it is interrupted or no paired host can be reached.
//
//     velmor_embedding FOLDER [INVITE] [--signaling URL] [--chat PANE MESSAGE]
//
// FOLDER keeps the client's identity, its paired hosts and their pictures. INVITE is the text of
// the code that the host shows. URL, an https URL, is the base of the rendezvous and relay
// services; without it pairing takes the invite's LAN address alone and the links use the LAN
// alone. With --chat it sends MESSAGE to the agent of the pane PANE once a host lists that pane,
// and ends with the message's outcome: the agent's first answer, with status 0; or the refusal,
// or the host's silence past the composer's answer deadline, with status 1. A pane that no host
// lists, and a host that can't be reached, end the run with status 1 as well.

#include "VelmorKit/Chat/ChatComposer.h"
#include "VelmorKit/Chat/ChatViewModel.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Hosts/CatalogStore.h"
#include "VelmorKit/Hosts/HostsViewModel.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Pairing/DevicePairingIdentity.h"
#include "VelmorKit/Pairing/PairFailureViewModel.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"
#include "VelmorKit/Pairing/PairingSession.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUrl>
#include <fmt/format.h>

#include <cerrno>
#include <map>
#include <unistd.h>

namespace velmor {
namespace {

constexpr std::string_view clientVersion = "0.1.0";

/// What --chat asks for.
struct ChatRequest {
    std::string paneId;
    std::string message;
};

/// The conversation of one agent pane, as a pane's screen holds it: the transcript and the
/// composer see every frame, and each chat state that the transcript admits is bound into the
/// composer as soon as both have seen the frame that brought it, before anything decides to send.
struct OpenChat {
    /// Rows of a page, for the first read and for each read after a lost session.
    static constexpr std::uint32_t pageCount = 20;

    OpenChat(Scheduler& scheduler, const Pane& pane, const FrameSender& send)
        : transcript(pane.paneId, pane.epoch, send, scheduler),
          composer(scheduler, pane.paneId, pane.epoch, pane.engine, "", send) {}

    void receive(const WireFrame& frame) {
        transcript.receive(frame);
        composer.receive(frame);
        bindState();
    }

    /// The session is lost, and the host has forgotten what the chat followed.
    void disconnect() {
        // First, for the outcome that the composer's status tells from within its disconnect.
        sessionLost = true;
        awaitsCatalog = true;
        catalogCame = false;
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

    /// Reads the pane again on the new session's first catalog. The newest page continues the
    /// rows on screen; when it can't, as after the host restarted, the answer leaves the
    /// transcript needing a refresh, and `reloadIfBroken` reads the pane afresh.
    void resume() {
        awaitsCatalog = false;
        catalogCame = false;
        reloaded = false;
        transcript.loadNewest(pageCount);
    }

    /// This client has no user to ask for the reload, so it reloads once for each read that
    /// could not continue the rows.
    void reloadIfBroken() {
        if (!transcript.needsRefresh() || transcript.isLoading() || reloaded)
            return;
        reloaded = true;
        transcript.reloadLatest(pageCount);
    }

    ChatViewModel transcript;
    ChatComposer composer;
    std::optional<ChatState> bound;
    /// The session was lost, and the pane is read again once the next one has its catalog.
    bool awaitsCatalog = false;
    /// A catalog came since the session was lost.
    bool catalogCame = false;
    bool reloaded = false;
    /// A session was lost since the message was sent, if it was.
    bool sessionLost = false;
    /// The newest item before the message was sent, once it was, and when.
    std::optional<std::uint64_t> sentAfter;
    Instant sentAt;
    /// Follows the composer's status, which its answer deadline also changes: the published
    /// property is read-only, so a property of our own is bound to it and observed.
    QProperty<ChatSubmissionStatus> status;
    QPropertyNotifier statusChanged;
};

/// One paired host on the air: its link, and its latest catalog.
struct Connection {
    ~Connection() {
        if (link)
            link->stop();
    }

    CatalogStore catalog;
    /// The link's latest presence and status.
    HostPresence presence = HostPresence::unknown;
    HostConnectionStatus status;
    /// The link's search found no host in time, and no road to it is being tried.
    bool isUnreachable() const {
        return searchFailed && status.presence() == HostPresence::unreachable;
    }
    /// The search's deadline passed: the link reported the host unreachable, but not as the
    /// loss of a session.
    bool searchFailed = false;
    /// The workspaces, once the first snapshot has come.
    QProperty<std::optional<std::vector<Workspace>>> workspaces;
    QPropertyNotifier printsWorkspaces;
    std::shared_ptr<HostLink> link;
};

class Client {
public:
    Client(Scheduler& scheduler, Network& network, std::string folder,
           std::optional<std::string> signalingURL, std::optional<ChatRequest> chatRequest)
        : scheduler_(scheduler), network_(network), folder_(std::move(folder)),
          signalingURL_(std::move(signalingURL)), chatRequest_(std::move(chatRequest)),
          store_(folder_, PairedHostnameProjection(std::nullopt)),
          hosts_(store_, [&scheduler] { return scheduler.wallClock(); }),
          pictures_(std::make_shared<HostPictureCache>(folder_)) {}

    /// The chat goes first, and then the links, while everything that their callbacks reach still
    /// lives: stopping a link reports its presence and connection.
    ~Client() {
        finished_ = true;
        chatRequest_.reset();
        chat_.reset();
        connections_.clear();
    }

    bool hasPairedHosts() const { return !hosts_.pairedHosts().empty(); }

    void connectAll() {
        for (const PairedHost& host : hosts_.pairedHosts())
            connect(host);
    }

    /// Starts pairing from the invite; false when it can't start.
    bool pair(std::string_view invite) {
        const auto identity = DevicePairingIdentity::loadOrCreate(folder_);
        if (!identity) {
            fmt::print(stderr, "{}\n", identity.error().description);
            return false;
        }
        try {
            pairing_ = PairingSession::fromInvite(
                scheduler_, network_, invite, identity->identity, identity->deviceId,
                unixSeconds(scheduler_.wallClock()),
                [this](PairedHost host) {
                    hosts_.add(host);
                    fmt::print("Paired with {}.\n", host.hostFingerprint);
                    connect(host);
                },
                signalingURL_);
        } catch (const std::exception& error) {
            fmt::print(stderr, "This invite can't be used: {}\n", error.what());
            return false;
        }
        phaseCase_.setBinding([this] { return pairing_->phase().index(); });
        phaseNotifier_ = phaseCase_.addNotifier([this] { pairingMoved(); });
        return true;
    }

private:
    void pairingMoved() {
        const PairingPhase& phase = pairing_->phase();
        if (const auto* awaiting = std::get_if<PairingPhaseCases::AwaitingConfirmation>(&phase)) {
            shownWords_ = true;
            fmt::print("The words are: {}\nDo they match those that the host shows? [y/N] ",
                       fmt::join(awaiting->sasWords, " "));
            std::fflush(stdout);
            askUser();
        } else if (const auto* failed = std::get_if<PairingPhaseCases::Failed>(&phase)) {
            fmt::print(stderr, "{}: {}\n", PairFailureViewModel::title,
                       failureCause(failed->ending));
            QCoreApplication::exit(1);
        } else if (holds<PairingPhaseCases::Cancelled>(phase)) {
            QCoreApplication::exit(1);
        }
    }

    /// The card's words where it has some. Before the words, a host that holds no offer for the
    /// invite answers the handshake with an error, which fails the exchange; one that ends the
    /// connection while they are shown went away during the comparison.
    std::string failureCause(PairingEnding ending) const {
        if (const auto title = PairFailureViewModel(ending).causeTitle())
            return *title;
        if (ending == PairingEnding::hostClosed)
            return shownWords_ ? "the host went away while the words were being compared"
                               : "the host ended the connection before showing its words";
        if (!shownWords_)
            return "the host turned the invite down; it may have been used already, or "
                   "replaced by a newer one";
        return "the host could not be paired";
    }

    /// Reads the answer without holding up the event loop, which carries the handshake meanwhile.
    void askUser() {
        answer_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(answer_.get(), &QSocketNotifier::activated, [this] {
            answer_->setEnabled(false);
            const std::string line = readLine();
            if (line == "y" || line == "yes")
                pairing_->confirm();
            else
                pairing_->cancel();
        });
    }

    /// One line of the standard input, read a byte at a time: what follows it is left to whoever
    /// shares the input, such as the shell that a script of commands is piped into.
    static std::string readLine() {
        std::string line;
        char byte = 0;
        for (;;) {
            const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count != 1 || byte == '\n')
                return line;
            line += byte;
        }
    }

    /// Makes the host's link and wires its callbacks to the models.
    void connect(const PairedHost& host) {
        if (connections_.contains(host.hostIdentityPublicKey))
            return;
        auto identity = DevicePairingIdentity::loadOrCreate(folder_);
        if (!identity) {
            fmt::print(stderr, "{}\n", identity.error().description);
            return;
        }
        const Bytes key = host.hostIdentityPublicKey;
        auto& connection = *connections_.emplace(key, std::make_unique<Connection>()).first->second;
        connection.workspaces.setBinding([&catalog = connection.catalog] {
            using Shown = std::optional<std::vector<Workspace>>;
            return catalog.snapshotSeq.value() ? Shown(catalog.workspaces.value()) : std::nullopt;
        });
        connection.printsWorkspaces =
            connection.workspaces.addNotifier([this, key] { printWorkspaces(key); });

        HostLink::Callbacks callbacks;
        callbacks.onPeer = [this, key](const Peer& peer) { hosts_.applyVerifiedPeer(peer, key); };
        callbacks.onSnapshot = [this, key, &connection](const CatalogSnapshot& snapshot) {
            connection.catalog.apply(snapshot);
            hosts_.apply(snapshot, key);
            if (chat_ && chatHost_ == key)
                chat_->catalogCame = true;
            chatStep();
        };
        callbacks.onPresence = [this, key](HostPresence presence) {
            hosts_.updatePresence(presence, key);
            presenceChanged(key, presence);
            if (chat_ && chatHost_ == key &&
                (presence == HostPresence::unreachable || presence == HostPresence::unknown))
                chat_->disconnect();
        };
        HostLink::Options options;
        options.signalingURL = signalingURL_;
        connection.link = HostLink::make(scheduler_, network_, host, std::move(identity->identity),
                                         std::string(clientVersion), callbacks, pictures_, options);
        connection.link->onConnectionChange = [this, key](const HostConnectionStatus& status) {
            hosts_.updateConnection(status, key);
            fmt::print("{}: {}\n", nameOf(key), status.spokenState());
            connectionChanged(key, status);
        };
        connection.link->onTransportWritable = [this, key](bool writable) {
            if (chat_ && chatHost_ == key)
                chat_->composer.setTransportWritable(writable);
            chatStep();
        };
        connection.link->onFrame = [this, key](const WireFrame& frame) {
            if (chat_ && chatHost_ == key)
                chat_->receive(frame);
            chatStep();
        };
        // The link starts in the background, where it sends nothing: the catalog comes, but
        // neither a chat nor a terminal nor a decision goes out. This client is always in view.
        connection.link->setForeground(true);
        connection.link->start();
    }

    /// A lost session reports the host unreachable once, and the link looks for it again; when
    /// it reports so again before another session, its search found no host in time. A relay
    /// still being tried then may yet reach it.
    void presenceChanged(const Bytes& key, HostPresence presence) {
        if (finished_)
            return;
        Connection& connection = *connections_.at(key);
        const HostPresence before = std::exchange(connection.presence, presence);
        if (presence == HostPresence::unreachable)
            connection.searchFailed = before != HostPresence::connected;
        else
            connection.searchFailed = false;
        if (connection.isUnreachable())
            endIfNothingLeft();
    }

    void connectionChanged(const Bytes& key, const HostConnectionStatus& status) {
        if (finished_)
            return;
        Connection& connection = *connections_.at(key);
        connection.status = status;
        if (connection.isUnreachable())
            endIfNothingLeft();
    }

    /// Ends the run once nothing can come of it: every host is unreachable; or, for --chat, the
    /// chat's host is, or before the chat opens each host is unreachable or lists no such pane.
    void endIfNothingLeft() {
        std::vector<std::string> unreachable;
        std::vector<std::string> unlisted;
        for (const auto& [key, connection] : connections_) {
            if (connection->isUnreachable())
                unreachable.push_back(nameOf(key));
            else if (chatRequest_ && !chat_ && listsNoSuchPane(*connection))
                unlisted.push_back(nameOf(key));
            else if (!chat_ || chatHost_ == key)
                return;
        }
        for (const std::string& name : unreachable)
            fmt::print(stderr, "{}: the host can't be reached\n", name);
        if (!unlisted.empty())
            fmt::print(stderr, "{}: no pane {}\n", fmt::join(unlisted, ", "), chatRequest_->paneId);
        finish(1);
    }

    /// Its catalog has come, and lists no pane of that id.
    bool listsNoSuchPane(const Connection& connection) const {
        const auto& panes = connection.catalog.panes.value();
        return connection.catalog.snapshotSeq.value() &&
               std::ranges::find(panes, chatRequest_->paneId, &Pane::paneId) == panes.end();
    }

    /// Takes --chat one step further: opens the pane's chat once a host lists it and can be
    /// written to, sends the message once the chat's state is bound into the composer and the
    /// composer takes it, and ends with its outcome.
    void chatStep() {
        if (!chatRequest_)
            return;
        if (!chat_) {
            openChat();
            return;
        }
        OpenChat& chat = *chat_;
        if (chat.awaitsCatalog) {
            if (!chat.catalogCame || !connections_.at(chatHost_)->link->isTransportWritable())
                return;
            chat.resume();
        }
        chat.reloadIfBroken();
        if (!chat.sentAfter)
            send();
        else
            reportOutcome();
    }

    void send() {
        OpenChat& chat = *chat_;
        const auto& transcript = chat.transcript;
        auto& composer = chat.composer;
        if (transcript.needsRefresh() && !transcript.isLoading() && chat.reloaded) {
            fmt::print(stderr, "{}: the host's chat of the pane can't be read\n",
                       chatRequest_->paneId);
            finish(1);
            return;
        }
        // The composer's own state, not the transcript's: only a bound state sends within the
        // chat's session.
        if (transcript.isLoading() || transcript.needsRefresh() || !composer.chatState() ||
            !composer.canSubmit())
            return;
        const auto& rows = transcript.rows();
        chat.sentAfter = rows.empty() ? 0 : rows.back().itemIndex;
        chat.sentAt = scheduler_.now();
        chat.sessionLost = false;
        chat.reloaded = false;
        composer.setDraft(chatRequest_->message);
        // A send that fails may have told its outcome already, through the composer's status.
        if (!composer.submitDraft({}) && chatRequest_) {
            fmt::print(stderr, "{}: the message could not be sent{}\n", chatRequest_->paneId,
                       composer.lastError() ? ": " + *composer.lastError() : std::string());
            finish(1);
        }
    }

    /// The agent's answer, or why none will come.
    void reportOutcome() {
        const OpenChat& chat = *chat_;
        const auto& composer = chat.composer;
        const std::string& pane = chatRequest_->paneId;
        if (composer.lastError()) {
            fmt::print(stderr, "{}: {}\n", pane, *composer.lastError());
            finish(1);
            return;
        }
        switch (composer.submissionStatus()) {
        case ChatSubmissionStatus::refused:
            fmt::print(stderr, "{}: the host refused the message\n", pane);
            finish(1);
            return;
        case ChatSubmissionStatus::unknown:
            fmt::print(stderr, "{}: {}, so whether the message reached the agent is unknown\n",
                       pane, whyUnknown(chat));
            finish(1);
            return;
        case ChatSubmissionStatus::hostWritten:
            break;
        default:
            return;
        }
        const auto& transcript = chat.transcript;
        for (const ChatTranscriptRow& row : transcript.rows()) {
            const auto* answer = std::get_if<ChatRowKindCases::Assistant>(&row.kind);
            if (answer && row.itemIndex > *chat.sentAfter) {
                fmt::print("{}: {}\n", pane, answer->markdown);
                finish(0);
                return;
            }
        }
        // The host took the message, and its chat, read afresh since, holds no answer to it.
        if (chat.reloaded && !transcript.isLoading() && !transcript.needsRefresh()) {
            fmt::print(stderr,
                       "{}: the host took the message, but its chat, read afresh since, "
                       "holds no answer to it\n",
                       pane);
            finish(1);
        }
    }

    std::string whyUnknown(const OpenChat& chat) const {
        if (chat.sessionLost)
            return "the session was lost before the host confirmed it";
        if (scheduler_.now() - chat.sentAt >= ChatComposer::answerDeadline)
            return fmt::format("the host did not confirm it within {} s",
                               ChatComposer::answerDeadline / 1s);
        return "the chat moved on before the host confirmed it";
    }

    void finish(int status) {
        chatRequest_.reset();
        finished_ = true;
        QCoreApplication::exit(status);
    }

    void openChat() {
        for (const auto& [key, connection] : connections_) {
            if (!connection->link || !connection->link->isTransportWritable())
                continue;
            const auto& panes = connection->catalog.panes.value();
            const auto pane = std::ranges::find(panes, chatRequest_->paneId, &Pane::paneId);
            if (pane == panes.end())
                continue;
            if (!pane->hasChat || pane->exit) {
                fmt::print(stderr, "{}: the pane {} holds no agent to talk to\n", nameOf(key),
                           pane->paneId);
                finish(1);
                return;
            }
            const std::shared_ptr<HostLink> link = connection->link;
            chatHost_ = key;
            chat_ = std::make_unique<OpenChat>(
                scheduler_, *pane, [link](FrameBody body) { return link->send(std::move(body)); });
            chat_->transcript.apply(*pane, connection->catalog.attention.value());
            chat_->composer.setTransportWritable(true);
            chat_->status.setBinding([&composer = chat_->composer] {
                return composer.submissionStatusProperty().value();
            });
            // Only to hear of the answer deadline: every other change comes with a frame, after
            // which the chat's step runs anyway.
            chat_->statusChanged = chat_->status.addNotifier([this] {
                if (chatRequest_ && chat_->sentAfter)
                    reportOutcome();
            });
            chat_->transcript.loadNewest(OpenChat::pageCount);
            return;
        }
        endIfNothingLeft();
    }

    void printWorkspaces(const Bytes& key) const {
        const Connection& connection = *connections_.at(key);
        const auto& workspaces = connection.workspaces.value();
        if (!workspaces)
            return;
        fmt::print("{}: {} workspace{}\n", nameOf(key), workspaces->size(),
                   workspaces->size() == 1 ? "" : "s");
        for (const Workspace& workspace : *workspaces)
            fmt::print("  {}  {}\n", workspace.name, workspace.path);
    }

    /// The host's name once it has introduced itself, before that its fingerprint.
    std::string nameOf(const Bytes& key) const {
        for (const HostsRow& row : hosts_.rows.value())
            if (row.deviceId == key)
                return row.displayName();
        return "?";
    }

    Scheduler& scheduler_;
    Network& network_;
    const std::string folder_;
    const std::optional<std::string> signalingURL_;
    std::optional<ChatRequest> chatRequest_;
    PairedHostFileStore store_;
    HostsViewModel hosts_;
    const std::shared_ptr<HostPictureCaching> pictures_;

    std::unique_ptr<PairingSession> pairing_;
    /// Each move of a session changes the case of its phase.
    QProperty<std::size_t> phaseCase_;
    QPropertyNotifier phaseNotifier_;
    std::unique_ptr<QSocketNotifier> answer_;

    std::map<Bytes, std::unique_ptr<Connection>> connections_;
    /// Destroyed before the links that it writes through.
    std::unique_ptr<OpenChat> chat_;
    Bytes chatHost_;
    /// The run's outcome is told, and the event loop is ending.
    bool finished_ = false;
    /// The pairing showed its words.
    bool shownWords_ = false;
};

} // namespace
} // namespace velmor

namespace {

constexpr std::string_view usage =
    "usage: velmor_embedding FOLDER [INVITE] [--signaling URL] [--chat PANE MESSAGE]\n";

/// The usage, after what was wrong with the arguments.
int misused(std::string_view problem) {
    fmt::print(stderr, "{}\n{}", problem, usage);
    return 2;
}

/// The relay's and the rendezvous's base: an https URL with a host.
bool isSignalingURL(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                   QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

int main(int argc, char** argv) {
    using namespace velmor;
    const QCoreApplication application(argc, argv);
    // Each line as it comes, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::vector<std::string> words;
    std::optional<std::string> signalingURL;
    std::optional<ChatRequest> chat;
    for (int index = 1; index < argc; ++index) {
        const std::string_view word = argv[index];
        if (word == "--signaling") {
            if (index + 1 >= argc)
                return misused("--signaling needs a URL.");
            if (signalingURL)
                return misused("--signaling is given twice.");
            signalingURL = argv[++index];
            if (!isSignalingURL(*signalingURL))
                return misused(
                    fmt::format("--signaling needs an https URL, not \"{}\".", *signalingURL));
        } else if (word == "--chat") {
            if (index + 2 >= argc)
                return misused("--chat needs a pane and a message.");
            if (chat)
                return misused("--chat is given twice: a run sends one message.");
            chat = ChatRequest{argv[index + 1], argv[index + 2]};
            index += 2;
        } else if (word.starts_with("--")) {
            return misused(fmt::format("There is no option {}.", word));
        } else {
            words.emplace_back(word);
        }
    }
    if (words.empty() || words.size() > 2) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }

    EventLoopScheduler scheduler;
    LinuxNetwork network(scheduler);
    Client client(scheduler, network, words[0], signalingURL, chat);
    if (words.size() == 2 && !client.pair(words[1]))
        return 1;
    if (words.size() == 1 && !client.hasPairedHosts()) {
        fmt::print(stderr, "No host is paired yet: give the text of a host's invite.\n");
        return 1;
    }
    client.connectAll();
    return QCoreApplication::exec();
}
