#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"
#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorPlatform/UserDefaults.h"

#include <QVariantMap>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

/// Whether screens draw their ambient glow: the user's "settings.ambientGlow", on until turned
/// off. `VelmorScreen` takes it as `ambientGlow`.
bool ambientGlowEnabled(const UserDefaults& defaults);

/// The four destinations of the phone's dock, in their order.
enum class DuviduDockItem { inbox, workspaces, hosts, settings };

inline constexpr std::array<DuviduDockItem, 4> duviduDockItems{
    DuviduDockItem::inbox, DuviduDockItem::workspaces, DuviduDockItem::hosts,
    DuviduDockItem::settings};

/// "inbox", "workspaces", "hosts", "settings": also what is stored of a selection.
std::string_view rawValue(DuviduDockItem item);
/// Exactly one of the four raw values; anything else, a stored one included, is none.
std::optional<DuviduDockItem> duviduDockItem(std::string_view rawValue);
std::string_view title(DuviduDockItem item);
std::string_view systemImage(DuviduDockItem item);
/// "dock." and the raw value.
std::string accessibilityIdentifier(DuviduDockItem item);

/// What `DuviduDock` takes of each item: id, title, symbol and identifier.
QVariantList duviduDockItemsVariant();

/// The bottom space that a screen keeps free for the dock.
inline constexpr double duviduDockInsetHeight = 68;

/// The optional button at the left end of a header.
enum class VelmorHeaderLeading { none, back, close };

struct VelmorHeaderLeadingLook {
    std::string_view systemImage;
    std::string_view label;
    std::string_view identifier;
};

/// Nothing for `none`.
std::optional<VelmorHeaderLeadingLook> look(VelmorHeaderLeading leading);
/// What `VelmorHeaderIsland` takes as `leading`: systemImage, label and identifier; empty for
/// `none`.
QVariantMap toVariant(VelmorHeaderLeading leading);

/// One round button of a header's button island.
struct VelmorHeaderButton {
    std::string systemImage;
    /// For assistive technologies.
    std::string label;
    /// Also the button's identity in its island.
    std::string identifier;
    /// A short caption under the symbol.
    std::optional<std::string> visibleLabel;
    std::optional<std::string> hint;
    bool isEnabled = true;
    bool isSelected = false;

    /// `accentSoft` behind a selected button, nothing otherwise.
    std::optional<SemanticColor> backgroundColor() const;
    /// `muted2` while disabled, else `accent` when selected, else `text`.
    SemanticColor foregroundColor() const;

    /// What `VelmorHeaderButtonIsland` takes of each button: systemImage, label, identifier,
    /// visibleLabel and hint (empty when absent), isEnabled, isSelected, background (a token name,
    /// empty for none) and foreground.
    QVariantMap toVariant() const;

    bool operator==(const VelmorHeaderButton&) const = default;
};

/// The engine and the connection that a pane's header shows beside its title.
struct VelmorPaneHeaderIdentity {
    /// Without a connection, the presence stands alone, with no route.
    VelmorPaneHeaderIdentity(EngineMark engine, HostPresence presence,
                             std::optional<HostConnectionStatus> connection = std::nullopt)
        : engine(engine), connection(connection.value_or(HostConnectionStatus(presence, {}))) {}

    EngineMark engine;
    HostConnectionStatus connection;

    /// What `VelmorHeaderIsland` takes: mark (the engine's look), symbol and color (a token name)
    /// of the connection, and spokenState.
    QVariantMap toVariant(const AgentMarkImages& images = agentMarkImages()) const;

    bool operator==(const VelmorPaneHeaderIdentity&) const = default;
};

} // namespace velmor
