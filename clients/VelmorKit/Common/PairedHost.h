#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/SystemError.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// A host without a picture is drawn by its kind.
enum class HostKind { laptop, desktop, server, unknown };

/// "laptop", "desktop", "server" or "unknown".
std::string_view rawValue(HostKind kind);
/// Exact and case-sensitive; nothing for any other text.
std::optional<HostKind> hostKindFromRawValue(std::string_view text);

/// The text under `key` of a JSON object; nothing when the key is missing or holds no string.
/// The paired-host records and the files that keep them read their texts with it.
std::optional<std::string> jsonString(const nlohmann::json& object, const char* key);

/// What a host told about its machine.
struct MachineFacts {
    std::string modelName;
    std::string modelIdentifier;
    std::string chip;
    std::string memory;
    HostKind kind = HostKind::unknown;
    /// Empty when the host offers no picture.
    Bytes imageSha256;

    static MachineFacts from(const Machine& machine);

    /// One object with all six keys, in the order of the fields; the digest is padded base64.
    nlohmann::ordered_json toJson() const;
    /// Needs all six keys with their types and a known kind; other keys are ignored.
    static std::optional<MachineFacts> fromJson(const nlohmann::json& object);

    bool operator==(const MachineFacts&) const = default;
};

/// A host that this phone has paired with.
struct PairedHost {
    /// The compressed P-256 point by which the phone's models tell hosts apart.
    Bytes hostIdentityPublicKey;
    std::string hostFingerprint;
    /// This phone's own id at that host; it doesn't identify the host.
    Bytes deviceId;
    /// Empty until the host has introduced itself.
    std::string verifiedHostname;
    std::optional<std::string> nickname;
    std::optional<MachineFacts> machine;

    bool operator==(const PairedHost&) const = default;
};

/// The milestones of the first run that are kept as marker files, named by their raw values.
enum class PairedHostMarker { firstPaneAttached, notificationsAsked, nicknameOffered };

inline constexpr std::array allPairedHostMarkers = {PairedHostMarker::firstPaneAttached,
                                                    PairedHostMarker::notificationsAsked,
                                                    PairedHostMarker::nicknameOffered};

/// "first-pane-attached", "notifications-asked" or "nickname-offered".
std::string_view rawValue(PairedHostMarker marker);
std::optional<PairedHostMarker> pairedHostMarkerFromRawValue(std::string_view text);

/// What the host list keeps of a host's latest catalog snapshot.
struct HostSnapshotFacts {
    std::int64_t sessionCount = 0;
    std::int64_t workspaceCount = 0;
    /// Absent when the snapshot carried no peer record of the host.
    std::optional<std::string> duvidudVersion;

    bool operator==(const HostSnapshotFacts&) const = default;
};

/// Where the phone keeps its paired hosts and its first-run milestones. Failures are those of the
/// files, or of a list that can't be read back.
class PairedHostStoring {
public:
    virtual ~PairedHostStoring() = default;

    /// In stored order; empty when nothing was stored.
    virtual SystemResult<std::vector<PairedHost>> load() = 0;
    /// Replaces the whole list.
    virtual SystemResult<> save(const std::vector<PairedHost>& hosts) = 0;

    /// Edits a list of hosts in place.
    using Change = std::function<void(std::vector<PairedHost>&)>;
    /// Moves a stored list that can't be read out of the way of the next write, given why it
    /// can't be read.
    using SetAside = std::function<SystemResult<>(const SystemError& unreadable)>;

    /// Applies `change` to the list as it is stored now and stores the result, so that a change
    /// made elsewhere meanwhile is kept; gives the list as it is then stored. A stored list that
    /// can't be read is handed to `setAside`, and once that has moved it the change is applied to
    /// an empty list; without `setAside`, or when it fails, the update fails and the list is left
    /// as it is. By default, a load and a save, which a store that others can change at the same
    /// time replaces with one that holds them off in between.
    virtual SystemResult<std::vector<PairedHost>> update(const Change& change,
                                                         const SetAside& setAside = {});

    /// By default, whether any host is stored.
    virtual SystemResult<bool> hasCompletedPairing();
    virtual SystemResult<> markPairingCompleted() { return {}; }
    virtual SystemResult<bool> hasMarker(PairedHostMarker) { return false; }
    virtual SystemResult<> setMarker(PairedHostMarker) { return {}; }

    /// `hostId` is the host's fingerprint.
    virtual std::optional<Bytes> picture(std::string_view /*hostId*/) const { return {}; }
    /// False unless the picture was stored with exactly that digest.
    virtual bool storePicture(ByteSpan /*png*/, ByteSpan /*sha256*/, std::string_view /*hostId*/) {
        return false;
    }

protected:
    using Read = std::function<SystemResult<std::vector<PairedHost>>()>;
    using Write = std::function<SystemResult<>(const std::vector<PairedHost>&)>;

    /// The steps of `update`, over the given ways to read and write the stored list.
    static SystemResult<std::vector<PairedHost>> applyChange(const Read& read, const Write& write,
                                                             const Change& change,
                                                             const SetAside& setAside);
};

} // namespace velmor
