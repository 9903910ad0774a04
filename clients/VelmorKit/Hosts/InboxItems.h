#pragma once

#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorPlatform/Time.h"

#include <optional>
#include <string>

namespace velmor {

/// An attention item that needs the user.
struct InboxCard {
    std::string paneId;
    std::string workspaceId;
    Bytes deviceId;
    /// The pane's, not the item's; absent when the host lists no such pane.
    std::optional<std::uint64_t> epoch;
    std::string requestId;
    std::string workspaceName;
    std::string paneTitle;
    std::string hostName;
    std::string engine;
    AttentionEventClass eventClass = AttentionEventClass::unspecified;
    std::string summary;
    std::uint64_t atUnixMs = 0;
    /// Where the item stands in its host's attention list, counting every kind.
    std::int64_t sourceIndex = 0;

    std::string id() const;
    EngineMark mark() const { return EngineMark(engine); }
    std::string title() const;
    /// The non-empty ones of host, workspace and pane, joined by " · ".
    std::string meta() const;
    bool canOpen() const { return epoch.has_value(); }
    std::string ageBadge(Date now) const;

    bool operator==(const InboxCard&) const = default;
};

/// An agent pane that is alive.
struct InboxRunningRow {
    enum class State { working, done, idle, blocked };

    Bytes deviceId;
    std::string paneId;
    std::uint64_t epoch = 0;
    std::string title;
    std::string engine;
    std::string hostName;
    std::string workspaceName;
    State state = State::idle;
    bool isPinned = false;

    /// The row's pin id, "<host key>:<pane id>".
    std::string id() const;
    EngineMark mark() const { return EngineMark(engine); }
    /// The non-empty ones of engine, host and workspace, joined by " · ".
    std::string meta() const;

    bool operator==(const InboxRunningRow&) const = default;
};

/// A chip of the host filter: "All", or one paired host.
struct InboxHostChip {
    std::optional<Bytes> deviceId;
    std::string title;
    std::optional<HostPresence> presence;
    std::optional<HostConnectionStatus> connection;
    bool isSelected = false;

    /// "all", or the host key.
    std::string id() const;

    bool operator==(const InboxHostChip&) const = default;
};

/// The inbox screen's sections, in screen order.
enum class InboxSection { needsYou, firstPane, setup, pinned, running, nicknameOffer };

/// The text by which the inbox names a host: standard base64 of its device id.
std::string inboxHostKey(const Bytes& deviceId);

} // namespace velmor
