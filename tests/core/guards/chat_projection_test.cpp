#include "ffi/guards/chat_projection.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

using enum ChatAcceptanceKind;
using Items = std::vector<ChatItem>;

ChatItem item(std::uint64_t index, std::uint64_t revision = 1, std::size_t text_bytes = 1) {
    return {.item_id = "i" + std::to_string(index),
            .revision = revision,
            .item_index = index,
            .kind = ChatItemKind::User{{text_of_size(text_bytes)}}};
}

ChatItem task_list(std::uint64_t index) {
    ChatItem tasks = item(index);
    tasks.kind = ChatItemKind::Tasks{};
    return tasks;
}

Items items(std::uint64_t first, std::uint64_t count, std::size_t text_bytes = 1) {
    Items list;
    for (std::uint64_t index = first; index < first + count; ++index)
        list.push_back(item(index, 1, text_bytes));
    return list;
}

ChatBlock text_block(std::size_t size) {
    return {ChatBlockKind::Text{text_of_size(size)}};
}

/// Plays the host and the view model around one projection.
struct Chat {
    ClientChatProjection guard{pane, epoch};
    ChatState state = chat_state();
    std::uint64_t sent = 0;

    ChatAcceptance answer(Items list, bool has_more = true) {
        return guard.accept_snapshot({.state = state,
                                      .in_reply_to = sent,
                                      .pane_id = pane,
                                      .session_id = state.session_id,
                                      .items = std::move(list),
                                      .has_more = has_more});
    }

    ChatAcceptance subscribe(Items list, bool has_more = true) {
        EXPECT_TRUE(guard.record_request(++sent, 0));
        state.subscription_id = sent;
        return answer(std::move(list), has_more);
    }

    ChatAcceptance page(std::uint64_t before, Items list, bool has_more = true) {
        EXPECT_TRUE(guard.record_request(++sent, before));
        return answer(std::move(list), has_more);
    }

    ChatEvent next_event(Items list) {
        ++state.sequence;
        return {.state = state, .pane_id = pane, .items = std::move(list)};
    }

    ChatAcceptance append(Items list) { return guard.accept_event(next_event(std::move(list))); }
};

TEST(ChatProjection, SubscribesPagesAndFollowsTheTail) {
    Chat chat;
    EXPECT_FALSE(chat.guard.request_page(10, 50));
    EXPECT_FALSE(chat.guard.request_page(0, 0));
    EXPECT_FALSE(chat.guard.request_page(0, 257));
    EXPECT_EQ(chat.subscribe(items(10, 2)),
              (ChatAcceptance{Replace, items(10, 2), std::nullopt, true, true}));
    EXPECT_EQ(chat.answer(items(20, 1)).kind, Ignore);

    EXPECT_EQ(chat.guard.request_page(10, 256), (ChatSubscribe{pane, epoch, 1, 2, 10, 256}));
    EXPECT_EQ(chat.page(10, items(8, 3), false), (ChatAcceptance{Merge, items(8, 2)}));
    EXPECT_EQ(chat.append({item(10), item(11, 2), item(12)}),
              (ChatAcceptance{Merge, {item(11, 2), item(12)}}));
    EXPECT_EQ(chat.guard.current_state(), chat.state);
}

TEST(ChatProjection, JudgesAnEventByItsPlaceInTheStream) {
    const auto malformed = [](ChatEvent& e) { e.state->health = ChatHealth::Unspecified; };
    const std::pair<Change<ChatEvent>, ChatAcceptanceKind> cases[] = {
        {{"other pane", [](auto& e) { e.pane_id = "other"; }}, Ignore},
        {{"duplicate", [](auto& e) { e.state->sequence = 1; }}, Ignore},
        {{"malformed, old subscription",
          [&](auto& e) { malformed(e), ++e.state->subscription_id; }},
         Ignore},
        {{"malformed, old generation", [&](auto& e) { malformed(e), --e.state->generation; }},
         Ignore},
        {{"malformed duplicate", [&](auto& e) { malformed(e), e.state->sequence = 1; }}, Resync},
        {{"no state", [](auto& e) { e.state.reset(); }}, Resync},
        {{"gap", [](auto& e) { ++e.state->sequence; }}, Resync},
        {{"other session", [](auto& e) { e.state->session_id = "other"; }}, Resync},
        {{"reset alone", [](auto& e) { e.reset = true; }}, Resync},
        {{"generation alone", [](auto& e) { ++e.state->generation; }}, Resync},
        {{"both", [](auto& e) { e.reset = true, ++e.state->generation; }}, Replace},
        {{"moved item", [](auto& e) { e.items[0].item_id = "i1"; }}, Resync},
        {{"taken position", [](auto& e) { e.items[0].item_index = 1; }}, Resync},
    };
    for (const auto& [change, kind] : cases) {
        SCOPED_TRACE(change.name);
        Chat chat;
        chat.subscribe({item(1)});
        EXPECT_EQ(chat.guard.accept_event(change(chat.next_event({item(2)}))).kind, kind);
        EXPECT_EQ(chat.guard.history_needs_reload(), kind == Resync);
        EXPECT_EQ(chat.guard.current_state().has_value(), kind != Resync);
    }
}

TEST(ChatProjection, BoundsItems) {
    const auto with_asset = [](ChatAsset asset) {
        return [=](Items& list) { list[0].blocks = {{ChatBlockKind::Asset{asset}}}; };
    };
    const std::pair<Change<Items>, bool> cases[] = {
        {{"256 items", [](auto& l) { l = items(0, 256); }}, true},
        {{"257 items", [](auto& l) { l = items(0, 257); }}, false},
        {{"revision 0", [](auto& l) { l[0].revision = 0; }}, false},
        {{"same id", [](auto& l) { l[1].item_id = l[0].item_id; }}, false},
        {{"same position", [](auto& l) { l[1].item_index = l[0].item_index; }}, false},
        {{"no kind", [](auto& l) { l[0].kind.reset(); }}, false},
        {{"tool without status",
          [](auto& l) { l[0].kind = ChatItemKind::Tool{{.name = "n", .call_id = "c"}}; }},
         false},
        {{"129 blocks", [](auto& l) { l[0].blocks.assign(129, text_block(1)); }}, true},
        {{"130 blocks", [](auto& l) { l[0].blocks.assign(130, text_block(1)); }}, false},
        {{"full block", [](auto& l) { l[0].blocks = {text_block(32'768)}; }}, true},
        {{"overfull block", [](auto& l) { l[0].blocks = {text_block(32'769)}; }}, false},
        {{"texts fit, encoding does not",
          [](auto& l) { l[0].blocks.assign(3, text_block(32'766)); }},
         false},
        {{"list too large", [](auto& l) { l = items(0, 4, 30'720); }}, false},
        {{"placeholder", with_asset({.availability = AssetAvailability::Unavailable})}, true},
        {{"placeholder with id",
          with_asset({.asset_id = "a", .availability = AssetAvailability::Unavailable})},
         false},
        {{"bare asset", with_asset({.availability = AssetAvailability::Available})}, false},
    };
    for (const auto& [change, valid] : cases)
        EXPECT_EQ(Chat().subscribe(change(items(1, 2))).kind, valid ? Replace : Resync)
            << change.name;
}

TEST(ChatProjection, AFullIndexTakesRevisionsButNoNewItem) {
    Chat chat;
    chat.subscribe({});
    for (std::uint64_t first = 0; first < 8192; first += 256)
        ASSERT_EQ(chat.append(items(first, 256)).kind, Merge);
    EXPECT_EQ(chat.append({item(5, 2)}).kind, Merge);
    EXPECT_EQ(chat.append({item(8192)}).kind, Resync);
}

TEST(ChatProjection, AFailedReadLastsOneConnectionAndAGapUntilAReload) {
    Chat chat;
    chat.subscribe({item(5)});
    ASSERT_TRUE(chat.guard.record_request(7, 5));
    EXPECT_FALSE(chat.guard.request_reload(1));
    EXPECT_FALSE(chat.guard.reject_request(6));
    EXPECT_TRUE(chat.guard.reject_request(7));
    EXPECT_FALSE(chat.guard.request_page(0, 1));
    chat.guard.disconnect();
    EXPECT_TRUE(chat.guard.request_page(0, 1));

    EXPECT_EQ(chat.subscribe({item(9)}, false).kind, Resync);
    chat.guard.request_failed();
    chat.guard.disconnect();
    EXPECT_TRUE(chat.guard.history_needs_reload());
    EXPECT_FALSE(chat.guard.request_page(0, 1));
    ASSERT_TRUE(chat.guard.request_reload(1));
    EXPECT_EQ(chat.subscribe({item(9)}, false).kind, Replace);
    EXPECT_FALSE(chat.guard.history_needs_reload());
}

TEST(ChatProjection, CatchUpShowsNothingUntilItBridges) {
    Chat chat;
    chat.subscribe(items(10, 2));
    chat.guard.disconnect();

    EXPECT_EQ(chat.subscribe({task_list(1), item(14)}), (ChatAcceptance{Staging, {}, 14}));
    EXPECT_FALSE(chat.guard.current_state());
    EXPECT_FALSE(chat.guard.request_page(0, 5));
    EXPECT_FALSE(chat.guard.record_request(9, 13));
    EXPECT_EQ(chat.guard.request_page(14, 5), (ChatSubscribe{pane, epoch, 2, 2, 14, 5}));
    EXPECT_EQ(chat.append({item(14, 2), item(15)}), ChatAcceptance{Staging});

    const Items news{task_list(1), item(11, 2), item(12), item(14, 2), item(15), task_list(20)};
    EXPECT_EQ(chat.page(14, {item(9), item(10), item(11, 2), item(12), task_list(20)}, false),
              (ChatAcceptance{Merge, news, std::nullopt, false, true}));
    EXPECT_EQ(chat.guard.current_state(), chat.state);
}

TEST(ChatProjection, ACatchUpThatCannotBridgeProvesAGap) {
    const std::pair<const char*, Items> cases[] = {
        {"not before the request", {item(10, 2), item(11), item(20)}},
        {"a confirmed row is missing", {item(10, 2)}},
        {"a revision went back", {item(10, 1), item(11)}},
        {"no transcript item", {task_list(15)}},
    };
    for (const auto& [name, page] : cases) {
        Chat chat;
        chat.subscribe({item(10, 2), item(11)});
        ASSERT_EQ(chat.subscribe({item(20)}).kind, Staging);
        EXPECT_EQ(chat.page(20, page).kind, Resync) << name;
    }
}

TEST(ChatProjection, CatchUpHasBudgetsOfPagesItemsAndBytes) {
    const auto pages_staged = [](std::uint64_t count) {
        Chat chat;
        chat.subscribe({item(1)});
        int pages = 0;
        for (auto result = chat.subscribe(items(9000, count)); result.kind == Staging; ++pages) {
            const std::uint64_t before = *result.next_before_item;
            result = chat.page(before, items(before - count, count));
        }
        return pages;
    };
    EXPECT_EQ(pages_staged(1), 31);
    EXPECT_EQ(pages_staged(250), 8);

    Chat chat;
    chat.subscribe({item(1)});
    chat.subscribe({item(100)});
    int events = 0;
    while (chat.append({item(101, 1, 32'768)}).kind == Staging)
        ++events;
    EXPECT_EQ(events, 127);
}

} // namespace
} // namespace velmor::core::ffi
