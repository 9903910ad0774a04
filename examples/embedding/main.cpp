// A small client of paired hosts, built on the client library as a phone application embeds it.
// With an invite it pairs with that host first, asking whether the words match those that the
// host shows. Then it connects to every paired host and prints each host's workspaces whenever
// its catalog changes them, until it is interrupted.
//
//     velmor_embedding FOLDER [INVITE] [--signaling URL]
//
// FOLDER keeps the client's identity, its paired hosts and their pictures. INVITE is the text of
// the code that the host shows. URL is the base of the rendezvous and relay services; without it
// pairing takes the invite's LAN address alone and the links use the LAN alone.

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
           std::optional<std::string> signalingURL)
        : scheduler_(scheduler), network_(network), folder_(std::move(folder)),
          signalingURL_(std::move(signalingURL)),
          store_(folder_, PairedHostnameProjection(std::nullopt)),
          hosts_(store_, [&scheduler] { return scheduler.wallClock(); }),
          pictures_(std::make_shared<HostPictureCache>(folder_)) {}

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
        };
        callbacks.onPresence = [this, key](HostPresence presence) {
            hosts_.updatePresence(presence, key);
        };
        HostLink::Options options;
        options.signalingURL = signalingURL_;
        connection.link = HostLink::make(scheduler_, network_, host, std::move(identity->identity),
                                         std::string(clientVersion), callbacks, pictures_, options);
        connection.link->onConnectionChange = [this, key](const HostConnectionStatus& status) {
            hosts_.updateConnection(status, key);
            fmt::print("{}: {}\n", nameOf(key), status.spokenState());
        };
        connection.link->setForeground(true);
        connection.link->start();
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
    PairedHostFileStore store_;
    HostsViewModel hosts_;
    const std::shared_ptr<HostPictureCaching> pictures_;

    std::unique_ptr<PairingSession> pairing_;
    /// Each move of a session changes the case of its phase.
    QProperty<std::size_t> phaseCase_;
    QPropertyNotifier phaseNotifier_;
    std::unique_ptr<QSocketNotifier> answer_;

    std::map<Bytes, std::unique_ptr<Connection>> connections_;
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
    for (int index = 1; index < argc; ++index) {
        if (std::string_view(argv[index]) == "--signaling" && index + 1 < argc)
            signalingURL = argv[++index];
        else
            words.emplace_back(argv[index]);
    }
    if (words.empty() || words.size() > 2) {
        fmt::print(stderr, "usage: velmor_embedding FOLDER [INVITE] [--signaling URL]\n");
        return 2;
    }

    EventLoopScheduler scheduler;
    LinuxNetwork network(scheduler);
    Client client(scheduler, network, words[0], signalingURL);
    if (words.size() == 2 && !client.pair(words[1]))
        return 1;
    if (words.size() == 1 && !client.hasPairedHosts()) {
        fmt::print(stderr, "No host is paired yet: give the text of a host's invite.\n");
        return 1;
    }
    client.connectAll();
    return QCoreApplication::exec();
}
