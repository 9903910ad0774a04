// Drives the chat projection with any order of reads, answers, events and losses, and checks what
// a view that obeys its verdicts would show.

#include "ffi/guards/chat_projection.h"

#include "../script.h"

#include <map>

namespace {

using namespace velmor::core::ffi;
using velmor::fuzz::require;
using velmor::fuzz::Script;

std::vector<ChatItem> some_items(Script& script) {
    std::vector<ChatItem> items(script.pick(5));
    std::uint64_t position = script.pick(12);
    for (ChatItem& item : items) {
        item.item_id = std::to_string(script.near(position));
        item.item_index = position++;
        item.revision = script.near(1 + script.pick(3));
        item.kind = script.pick(8) == 7 ? ChatItemKind(ChatItemKind::Tasks{})
                                        : ChatItemKind(ChatItemKind::User{});
    }
    return items;
}

class View {
public:
    /// An item never moves, never shares its position and only ever gains in revision.
    void apply(const ChatAcceptance& acceptance) {
        if (acceptance.kind == ChatAcceptanceKind::Replace)
            rows_.clear();
        else if (acceptance.kind != ChatAcceptanceKind::Merge)
            require(acceptance.items.empty());
        for (const ChatItem& item : acceptance.items) {
            for (const auto& [position, row] : rows_)
                require((position == item.item_index) == (row.item_id == item.item_id));
            require(item.revision > rows_[item.item_index].revision);
            rows_[item.item_index] = item;
        }
    }

private:
    std::map<std::uint64_t, ChatItem> rows_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    ClientChatProjection guard("pane", 1);
    View view;
    ChatState host{1, "session", 1, 1, 1, ChatHealth::Ready};
    std::uint64_t sent = 0;

    const auto send = [&](const velmor::core::FfiResult<ChatSubscribe>& request) {
        if (!request)
            return;
        require(guard.record_request(++sent, request->before_item).has_value());
        if (request->before_item == 0)
            host.subscription_id = sent;
    };
    const auto judge = [&](auto accept) {
        const auto before = guard.current_state();
        const ChatAcceptance acceptance = accept();
        if (acceptance.kind == ChatAcceptanceKind::Ignore)
            require(guard.current_state() == before);
        if (acceptance.kind == ChatAcceptanceKind::Resync)
            require(guard.history_needs_reload() && !guard.current_state());
        view.apply(acceptance);
    };

    while (!script.done()) {
        switch (script.pick(7)) {
        case 0:
            send(guard.request_page(script.pick(16), 4));
            break;
        case 1:
            judge([&] {
                return guard.accept_snapshot({host, script.near(sent), "pane", "session", "", 0,
                                              some_items(script), script.flag()});
            });
            break;
        case 2: {
            const std::uint64_t generation = script.near(host.generation);
            const bool reset = generation != host.generation;
            host.generation = generation;
            host.sequence = script.near(host.sequence + 1);
            judge([&] {
                return guard.accept_event({reset, host, "pane", "", 0, some_items(script)});
            });
            break;
        }
        case 3:
            guard.disconnect();
            break;
        case 4:
            send(guard.request_reload(4));
            break;
        case 5:
            guard.reject_request(script.near(sent));
            break;
        default:
            guard.request_failed();
        }
    }
    return 0;
}
