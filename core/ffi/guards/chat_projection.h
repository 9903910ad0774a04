#pragma once

#include "base/error.h"
#include "ffi/guards/chat/catchup.h"
#include "ffi/guards/chat/item_index.h"
#include "ffi/records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmor::core::ffi {

/// Decides what the chat view of one pane may show. It builds the reads, one at a time, correlates
/// their answers and the live tail, and lets through only valid items of a newer revision.
/// Whatever proves a hole in the transcript gives `Resync` and is remembered.
class ClientChatProjection {
public:
    ClientChatProjection(std::string pane_id, std::uint64_t epoch);

    /// Builds the read of the page before `before_item`; 0 subscribes afresh and reads the newest.
    /// Refused while a read is outstanding, after a failed one, and after a proven gap.
    FfiResult<ChatSubscribe> request_page(std::uint64_t before_item, std::uint32_t count) const;

    /// Builds a subscription whose answer replaces the rows. Only an outstanding read refuses it.
    FfiResult<ChatSubscribe> request_reload(std::uint32_t count);

    /// Records the sequence under which a read was sent. A subscription supersedes any other read.
    FfiResult<> record_request(std::uint64_t request_sequence, std::uint64_t before_item);

    /// Fails the outstanding read if it has this sequence, and returns whether it had.
    bool reject_request(std::uint64_t request_sequence);

    /// Retires live authority and blocks page reads until the next connection or a reload.
    void request_failed();

    ChatAcceptance accept_snapshot(ChatSnapshot snapshot);
    ChatAcceptance accept_event(ChatEvent event);

    /// The state that commands may be prepared from, while there is one.
    std::optional<ChatState> current_state() const;

    bool history_needs_reload() const;

    /// Retires live authority. The confirmed rows and a proven gap stay.
    void disconnect();

private:
    enum class HistoryBlock : std::uint8_t { Clear, ReadFailed, GapProven };

    struct PageRequest {
        std::uint64_t sequence;
        std::uint64_t generation;
        std::uint64_t before_item;
    };

    bool can_request(std::uint32_t count) const;
    /// The state that pages and events must continue, or null.
    const ChatState* reference_state() const;
    /// The state that a read of the page before `before_item` would continue, or null.
    const ChatState* state_for_page(std::uint64_t before_item) const;
    bool valid_state(const ChatState& state) const;

    ChatAcceptance accept_subscription(ChatSnapshot snapshot);
    ChatAcceptance accept_page(ChatSnapshot snapshot, const PageRequest& request);
    ChatAcceptance stage_page(ChatSnapshot snapshot, std::optional<std::uint64_t> before_item);
    ChatAcceptance commit_catchup(bool has_more);
    ChatAcceptance replace(ChatState state, std::vector<ChatItem> items, bool has_more);
    ChatAcceptance merge(std::vector<ChatItem> items) const;
    ChatAcceptance resync();

    void confirm(ChatState state);
    void fail_read();
    void retire_authority();

    const std::string pane_id_;
    const std::uint64_t epoch_;

    mutable std::mutex mutex_;
    std::optional<std::uint64_t> subscription_request_;
    std::optional<PageRequest> page_request_;
    /// The state admitted on the current connection.
    std::optional<ChatState> live_state_;
    /// The state of the rows that the view shows, which `index_` describes. It survives every loss.
    std::optional<ChatState> confirmed_state_;
    ItemIndex index_;
    std::optional<Catchup> catchup_;
    bool has_more_before_ = false;
    bool reload_requested_ = false;
    HistoryBlock history_block_ = HistoryBlock::Clear;
};

} // namespace velmor::core::ffi
