#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace velmor {

/// The QR viewfinder's state, as the camera reports it. It takes exactly one pairing invite, and
/// only one with the invite prefix. A camera start belongs to the generation in which it was asked
/// for, so that a start that completes after the user left is dropped.
struct CameraScanState {
    static constexpr std::string_view payloadPrefix = "velmor1:";

    struct Finished {
        /// The whole scanned text, prefix included.
        std::string payload;
        bool operator==(const Finished&) const = default;
    };
    enum class Plain { idle, scanning, denied, restricted, unavailable, interrupted };
    using Status = std::variant<Finished, Plain>;

    Status status = Plain::idle;
    /// Counts every `stop()` and `reset()`.
    std::int64_t stopGeneration = 0;

    bool is(Plain plain) const {
        const auto* current = std::get_if<Plain>(&status);
        return current && *current == plain;
    }

    bool canStart() const { return is(Plain::idle) || is(Plain::denied) || is(Plain::interrupted); }
    bool startIsCurrent(std::int64_t generation) const { return generation == stopGeneration; }

    void live() { status = Plain::scanning; }
    void interrupt() {
        if (is(Plain::scanning))
            status = Plain::interrupted;
    }
    void refuse() { status = Plain::denied; }
    void restrict() { status = Plain::restricted; }
    void markUnavailable() { status = Plain::unavailable; }

    /// True when the text was taken: while scanning, and only an invite.
    bool read(std::string_view payload) {
        if (!is(Plain::scanning) || !payload.starts_with(payloadPrefix))
            return false;
        status = Finished{std::string(payload)};
        return true;
    }

    void reset() {
        ++stopGeneration;
        status = Plain::idle;
    }
    void stop() {
        ++stopGeneration;
        if (is(Plain::scanning) || is(Plain::interrupted))
            status = Plain::idle;
    }

    bool operator==(const CameraScanState&) const = default;
};

} // namespace velmor
