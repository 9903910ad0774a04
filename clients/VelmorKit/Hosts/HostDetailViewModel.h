#pragma once

#include "VelmorKit/Common/PairedHost.h"
#include "VelmorKit/Hosts/HostMaintenanceViewModel.h"

#include <QProperty>

#include <functional>

namespace velmor {

/// One paired host's detail: its service, multiplexer, roots and engines from its snapshots, its
/// machine from the store, and its maintenance. Once the host is forgotten, snapshots are ignored.
/// Main thread only.
class HostDetailViewModel {
public:
    struct HeroFacts {
        MachineFacts machine;
        std::optional<Bytes> picture;

        bool operator==(const HeroFacts&) const = default;
    };

    /// `deviceId` is the host's identity key. `sendFrame` is held for the model's life; nothing
    /// here calls it.
    HostDetailViewModel(Bytes deviceId, PairedHostStoring& store, Scheduler& scheduler,
                        std::function<void(Bytes)> sendFrame);

    void apply(const CatalogSnapshot& snapshot);
    /// Absent when the store can't be read, or holds no machine facts of the host.
    void refreshHero();
    /// Keeps the maintenance model's verdict when none is given.
    void bindMaintenanceSender(FrameSender send, std::optional<ProtocolCompatibility> verdict);
    /// Removes the host from the store, clears what was shown and disarms maintenance. Nothing is
    /// sent to the host.
    void forgetHost();

    /// The path from the host's home folder on, when the inbox root tells that home.
    static std::string boardProfileLabel(std::string_view path, std::string_view inboxRoot);

    const Bytes& deviceId() const { return deviceId_; }

    QProperty<std::optional<std::string>> duvidudVersion;
    QProperty<std::optional<TamloState>> tamlo;
    QProperty<bool> tamloStale{false};
    QProperty<std::vector<std::string>> roots;
    QProperty<std::vector<Engine>> engines;
    QProperty<std::optional<HeroFacts>> hero;
    HostMaintenanceViewModel maintenance;

private:
    const Bytes deviceId_;
    PairedHostStoring& store_;
    const std::function<void(Bytes)> sendFrame_;
    bool forgotten_ = false;
};

} // namespace velmor
