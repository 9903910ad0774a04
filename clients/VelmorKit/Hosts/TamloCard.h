#pragma once

#include "VelmorCoreFFI/Records.h"

#include <optional>
#include <string>
#include <variant>

namespace velmor {

/// What the host detail says of a multiplexer that can't be used; nothing while it runs.
class TamloCard {
public:
    struct Missing {
        std::string installCommand;
        bool operator==(const Missing&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Case = std::variant<Missing, TamloBelowFloor, TamloUnreachable, None>;

    /// The card's texts. Its install command is shown, never run.
    struct BoardCopy {
        std::optional<std::string> title;
        std::optional<std::string> subtitle;
        std::optional<std::string> installCommand;
        std::optional<std::string> statusChip;
        bool showsRefresh = false;
        std::optional<std::uint64_t> lastSeenUnixMs;

        bool operator==(const BoardCopy&) const = default;
    };

    explicit TamloCard(Case card) : case_(std::move(card)) {}

    /// Reads the state value alone.
    static TamloCard derive(const std::optional<TamloState>& tamlo);

    const Case& card() const { return case_; }
    BoardCopy boardCopy() const;

    bool operator==(const TamloCard&) const = default;

private:
    Case case_;
};

} // namespace velmor
