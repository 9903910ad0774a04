#pragma once

#include "ffi/records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmor::core::ffi {

/// How far the host has come with the destination of a switch. It only ever moves forward.
struct SwitchProgress {
    struct Destination {
        std::string pane_id;
        std::uint64_t epoch;
        std::string session_id;
        std::string workspace_id;
        std::string tab_id;

        bool operator==(const Destination&) const = default;
    };

    /// Absent until the host has named every part of it.
    std::optional<Destination> destination;
    bool destination_started = false;
    bool conversation_prepared = false;

    /// What `reply` reports, or nothing if that contradicts the rest of the reply.
    static std::optional<SwitchProgress> of(const HarnessSwitchReply& reply);

    /// Whether this takes back nothing of what `earlier` said.
    bool continues(const SwitchProgress& earlier) const;

    bool operator==(const SwitchProgress&) const = default;
};

} // namespace velmor::core::ffi
