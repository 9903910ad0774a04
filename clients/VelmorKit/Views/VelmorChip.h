#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"
#include "DuviduDesign/VelmorType.h"
#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HostConnectionStatus.h"

#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmor {

/// The two colours of a chip: its capsule and what is drawn on it.
struct VelmorChipFill {
    SemanticColor background;
    SemanticColor foreground;

    static const VelmorChipFill plain;
    static const VelmorChipFill codex;
    static const VelmorChipFill claude;
    static const VelmorChipFill working;
    static const VelmorChipFill ember;
    static const VelmorChipFill sage;

    /// An engine without a hue of its own draws in the chip colour with `text2`; a plain terminal
    /// is `plain`.
    static VelmorChipFill engine(EngineMark mark);

    bool operator==(const VelmorChipFill&) const = default;
};

/// A small capsule that states a fact of a pane, or offers one short choice.
struct VelmorChip {
    struct Symbol {
        std::string name;
        bool operator==(const Symbol&) const = default;
    };
    struct Engine {
        EngineMark mark;
        bool operator==(const Engine&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    /// What is drawn before the title.
    using Leading = std::variant<Symbol, Engine, None>;

    /// The identifier for assistive technologies, and the chip's identity in a row.
    std::string identifier;
    /// Also the label for assistive technologies.
    std::string title;
    Leading leading = None{};
    VelmorChipFill fill = VelmorChipFill::plain;
    VelmorTextStyle typography = VelmorTextStyle::badge;
    /// The user can tap it, in a row that takes a selection.
    bool isChoice = false;
    /// Spoken as selected; only a tappable chip says so.
    bool isSelected = false;

    /// What `VelmorChipView` takes: identifier, title, leadingSymbol, leadingMark (a mark's look,
    /// or nothing), background and foreground (token names), typography, isChoice, isSelected.
    QVariantMap toVariant(const AgentMarkImages& images = agentMarkImages()) const;

    bool operator==(const VelmorChip&) const = default;
};

QVariantList toVariant(const std::vector<VelmorChip>& chips,
                       const AgentMarkImages& images = agentMarkImages());

/// One paired host in the row that picks a host.
struct VelmorHostChip {
    std::string id;
    /// The host's display name.
    std::string title;
    /// Draws the dot; its spoken state wins over `spokenState`.
    std::optional<HostConnectionStatus> connection;
    std::optional<std::string> spokenState;
    bool isSelected = false;
    std::string identifier;

    /// The title, and ", " and the spoken state when there is one.
    std::string accessibilityLabel() const;

    /// What `VelmorHostChipRow` takes of each chip: id, title, identifier, isSelected,
    /// accessibleName, and hasConnection, symbol and color (a token name) for the dot.
    QVariantMap toVariant() const;

    bool operator==(const VelmorHostChip&) const = default;
};

QVariantList toVariant(const std::vector<VelmorHostChip>& chips);

namespace VelmorSectionLabel {

/// The title alone, or the title, one space and the count.
std::string accessibilityLabel(std::string_view title, std::optional<std::int64_t> count);

} // namespace VelmorSectionLabel

namespace DevicePeerName {

/// The name under which this device shows to its peers; this system has none to offer.
inline std::string current() {
    return {};
}

} // namespace DevicePeerName

} // namespace velmor
