#include "samples.h"

#include <fmt/core.h>

namespace velmor::bench {

using namespace core::wire;

namespace {

constexpr std::uint64_t now_unix_ms = 1'790'000'000'000;

Pane pane(unsigned index) {
    Pane pane{.pane_id = fmt::format("pane-{}", index),
              .tab_id = fmt::format("tab-{}", index / 2),
              .epoch = 1 + index % 5,
              .title = fmt::format("Fix the flaky upload test, take {}", index),
              .ambient = AmbientState::Idle};
    if (index % 4 != 0) {
        pane.engine = "claude";
        pane.has_chat = true;
        pane.last_assistant_message_at_unix_ms = now_unix_ms - index;
        pane.usage_account_id = "0b6f1c52-7a1e-4d7b-9c35-2f8e6a4d9b10";
        pane.activity = {.kind = ChatActivityKind::Running, .observed_at_unix_ms = now_unix_ms};
        pane.hook_profile_path = "/Users/robin/.claude";
    }
    return pane;
}

ChatItem chat_item(unsigned index) {
    ChatItem item{.item_index = index,
                  .at = "2026-09-21T14:13:20.000Z",
                  .item_id = fmt::format("5d1c9a70-3b2e-4f68-a4c1-{:012}", index),
                  .revision = 1};
    if (index % 4 == 0) {
        const std::string text = "Why does the upload stall once the relay takes over?";
        item.kind = ChatUser{text};
        item.blocks = {{chat_block::Text{text}}};
    } else if (index % 4 == 3) {
        std::string markdown;
        for (int paragraph = 0; paragraph < 5; ++paragraph) {
            markdown += "The sender waits for an `Ack` that went out on the **old** transport — so "
                        "the window never opens again, and the next chunk stays queued.\n\n";
        }
        item.kind = ChatAssistant{.markdown = markdown, .turn_ms = 8200};
        item.blocks = {{chat_block::Markdown{markdown}}};
    } else {
        item.kind = ChatTool{.name = "Edit",
                             .target = "src/upload/window.cpp",
                             .added = 12,
                             .removed = 3,
                             .call_id = fmt::format("call_{:024}", index),
                             .input = R"({"file": "src/upload/window.cpp", "replace_all": false})",
                             .status = ChatToolStatus::Completed};
    }
    return item;
}

} // namespace

Frame catalog_frame() {
    CatalogSnapshot catalog{.snapshot_seq = 4711, .sessions = {{"session-0", "main"}}};
    for (unsigned i = 0; i < 20; ++i) {
        catalog.workspaces.push_back({fmt::format("workspace-{}", i), "session-0",
                                      fmt::format("/Users/robin/projects/service-{}", i),
                                      fmt::format("service-{}", i)});
    }
    for (unsigned i = 0; i < 100; ++i)
        catalog.tabs.push_back(
            {fmt::format("tab-{}", i), fmt::format("workspace-{}", i / 5), "work"});
    for (unsigned i = 0; i < 200; ++i)
        catalog.panes.push_back(pane(i));
    return {.seq = 12, .body = std::move(catalog)};
}

Frame chat_page_frame() {
    ChatSnapshot page{.in_reply_to = 12, .pane_id = "pane-1", .has_more = true};
    page.state = {.epoch = 2, .generation = 1, .subscription_id = 1, .health = ChatHealth::Ready};
    for (unsigned i = 0; i < 100; ++i)
        page.items.push_back(chat_item(i));
    return {.seq = 13, .body = std::move(page)};
}

Frame terminal_output_frame() {
    return {.seq = 9000,
            .body = TerminalOutput{.pane_id = "pane-1",
                                   .epoch = 2,
                                   .attachment_id = 3,
                                   .sequence = 8000,
                                   .rows = 48,
                                   .cols = 120,
                                   .bytes = core::Bytes(200, 'x')}};
}

} // namespace velmor::bench
