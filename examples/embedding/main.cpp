// A small client of paired hosts, built on the client library as a phone application embeds it.
// With an invite it pairs with that host first, asking whether the words match those that the
// host shows. Then it connects to every paired host and prints each host's workspaces whenever
// its catalog changes them, until it is interrupted.
//
//     velmor_embedding FOLDER [INVITE] [--signaling URL] [--chat PANE MESSAGE]
//
// FOLDER keeps the client's identity, its paired hosts and their pictures. INVITE is the text of
// the code that the host shows. URL is the base of the rendezvous and relay services; without it
// pairing takes the invite's LAN address alone and the links use the LAN alone. With --chat it
// sends MESSAGE to the agent of the pane PANE once a host lists that pane, prints the agent's
// first answer and quits.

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
#include <fmt/format.h>

#include <iostream>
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
/// composer.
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
    /// The newest item before the message was sent, once it was.
    std::optional<std::uint64_t> sentAfter;
    /// Follows the transcript's rows: the published property is read-only, so a property of our
    /// own is bound to it and observed.
    QProperty<std::uint64_t> rowsVersion;
    QPropertyNotifier rowsChanged;
};

/// One paired host on the air: its link, and its latest catalog.
struct Connection {
    ~Connection() {
        if (link)
            link->stop();
    }

    CatalogStore catalog;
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
            fmt::print("The words are: {}\nDo they match those that the host shows? [y/N] ",
                       fmt::join(awaiting->sasWords, " "));
            std::fflush(stdout);
            askUser();
        } else if (const auto* failed = std::get_if<PairingPhaseCases::Failed>(&phase)) {
            const PairFailureViewModel card(failed->ending);
            fmt::print(stderr, "{}: {}\n", PairFailureViewModel::title,
                       card.causeTitle().value_or("the host could not be paired"));
            QCoreApplication::exit(1);
        } else if (holds<PairingPhaseCases::Cancelled>(phase)) {
            QCoreApplication::exit(1);
        }
    }

    /// Reads the answer without holding up the event loop, which carries the handshake meanwhile.
    void askUser() {
        answer_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(answer_.get(), &QSocketNotifier::activated, [this] {
            answer_->setEnabled(false);
            std::string line;
            std::getline(std::cin, line);
            if (line == "y" || line == "yes")
                pairing_->confirm();
            else
                pairing_->cancel();
        });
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
            chatStep();
        };
        callbacks.onPresence = [this, key](HostPresence presence) {
            hosts_.updatePresence(presence, key);
            // The session is lost, and the host has forgotten what the chat followed.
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

    /// Takes --chat one step further: opens the pane's chat once a host lists it and can be
    /// written to, sends the message once the chat takes one, and prints the first answer.
    void chatStep() {
        if (!chatRequest_)
            return;
        if (!chat_) {
            openChat();
            return;
        }
        auto& transcript = chat_->transcript;
        auto& composer = chat_->composer;
        const auto& rows = transcript.rows();
        if (!chat_->sentAfter) {
            if (transcript.isLoading() || transcript.needsRefresh() || !composer.canSubmit())
                return;
            chat_->sentAfter = rows.empty() ? 0 : rows.back().itemIndex;
            composer.setDraft(chatRequest_->message);
            if (!composer.submitDraft({})) {
                fmt::print(stderr, "The message could not be sent.\n");
                finishChat(1);
            }
            return;
        }
        for (const ChatTranscriptRow& row : rows) {
            const auto* answer = std::get_if<ChatRowKindCases::Assistant>(&row.kind);
            if (answer && row.itemIndex > *chat_->sentAfter) {
                fmt::print("{}: {}\n", chatRequest_->paneId, answer->markdown);
                finishChat(0);
                return;
            }
        }
    }

    void finishChat(int status) {
        chatRequest_.reset();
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
                fmt::print(stderr, "The pane {} holds no agent to talk to.\n", pane->paneId);
                finishChat(1);
                return;
            }
            const std::shared_ptr<HostLink> link = connection->link;
            chatHost_ = key;
            chat_ = std::make_unique<OpenChat>(
                scheduler_, *pane, [link](FrameBody body) { return link->send(std::move(body)); });
            chat_->transcript.apply(*pane, connection->catalog.attention.value());
            chat_->composer.setTransportWritable(true);
            chat_->rowsVersion.setBinding([&transcript = chat_->transcript] {
                return transcript.rowsVersionProperty().value();
            });
            chat_->rowsChanged = chat_->rowsVersion.addNotifier([this] { chatStep(); });
            chat_->transcript.loadNewest(20);
            return;
        }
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
};

} // namespace
} // namespace velmor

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
        if (word == "--signaling" && index + 1 < argc) {
            signalingURL = argv[++index];
        } else if (word == "--chat" && index + 2 < argc) {
            chat = ChatRequest{argv[index + 1], argv[index + 2]};
            index += 2;
        } else {
            words.emplace_back(word);
        }
    }
    if (words.empty() || words.size() > 2) {
        fmt::print(stderr, "usage: velmor_embedding FOLDER [INVITE] [--signaling URL] "
                           "[--chat PANE MESSAGE]\n");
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
