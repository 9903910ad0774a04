#pragma once

#include "ffi/records.h"

#include <cstdint>
#include <optional>

namespace velmor::core::ffi {

/// One outstanding read of a pane's history, whose answer may come in chunks.
class HistoryRead {
public:
    explicit HistoryRead(std::uint64_t sequence) : sequence_(sequence) {}

    std::uint64_t sequence() const { return sequence_; }

    /// Gives the history once `chunk` ends the read: whole after the last chunk, and unavailable
    /// after one that is malformed, out of place or over a bound.
    std::optional<TerminalHistory> add(TerminalHistory chunk);

    /// The answer of a read that failed.
    TerminalHistory unavailable(TerminalAttachmentRoute route) const;

private:
    bool takes(const TerminalHistory& chunk) const;

    std::uint64_t sequence_;
    std::optional<TerminalHistory> partial_history_;
};

} // namespace velmor::core::ffi
