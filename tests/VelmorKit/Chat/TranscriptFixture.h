#pragma once

#include "VelmorKit/Chat/ChatViewModel.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

namespace velmor::testing {

inline ChatItem assistantItem(std::string id, std::uint64_t index, std::string markdown,
                              std::uint64_t revision = 1) {
    return {.itemId = std::move(id),
            .revision = revision,
            .itemIndex = index,
            .at = "2026-12-28T10:00:00Z",
            .kind = ChatItemKind::Assistant{{.markdown = std::move(markdown)}}};
}

inline ChatItem userItem(std::string id, std::uint64_t index, std::string text = "hello") {
    return {.itemId = std::move(id),
            .revision = 1,
            .itemIndex = index,
            .at = "2026-12-28T10:00:00Z",
            .kind = ChatItemKind::User{{.text = std::move(text)}}};
}

inline ChatItem tasksItem(std::string id, std::uint64_t index) {
    return {.itemId = std::move(id),
            .revision = 1,
            .itemIndex = index,
            .at = "2026-12-28T10:00:00Z",
            .kind = ChatItemKind::Tasks{{.tasks = {{.taskId = "t1", .subject = "Build"}}}}};
}

inline ChatBlock markdownBlock(std::string markdown) {
    return {.kind = ChatBlockKind::Markdown{std::move(markdown)}};
}

inline ChatBlock textBlock(std::string text) {
    return {.kind = ChatBlockKind::Text{std::move(text)}};
}

/// A transcript over the real display guard, whose frames are written into `sent` under
/// consecutive sequence numbers, answered by a host that this fixture plays. Its work runs on the
/// manual scheduler, or on a real one where the threads themselves are under test.
template <class Scheduling = ManualScheduler>
class BasicTranscriptFixture : public ::testing::Test {
protected:
    static constexpr std::uint64_t epoch = 7;
    static constexpr const char* paneId = "pane-1";

    Scheduling scheduler;
    std::vector<FrameBody> sent;
    bool writable = true;
    std::uint64_t nextSequence = 1;
    ChatViewModel model{paneId, epoch,
                        [this](FrameBody body) -> std::optional<std::uint64_t> {
                            if (!writable)
                                return std::nullopt;
                            sent.push_back(std::move(body));
                            return nextSequence++;
                        },
                        scheduler};

    /// The host's record: its subscription, generation and last event's sequence.
    std::uint64_t subscription = 0;
    std::uint64_t generation = 1;
    std::uint64_t sequence = 1;

    const ChatSubscribe& lastSubscribe() const { return std::get<ChatSubscribe>(sent.back()); }
    std::uint64_t lastSequence() const { return nextSequence - 1; }

    ChatState state() const {
        return {.epoch = epoch,
                .sessionId = "session-1",
                .generation = generation,
                .subscriptionId = subscription,
                .sequence = sequence,
                .health = ChatHealth::ready};
    }

    /// Answers the last read. A newest read starts a new subscription.
    void answer(std::vector<ChatItem> items, bool hasMore = false, std::string modelName = "m1") {
        if (lastSubscribe().beforeItem == 0)
            subscription = lastSequence();
        model.receive({.seq = 1000 + lastSequence(),
                       .body = ChatSnapshot{.state = state(),
                                            .inReplyTo = lastSequence(),
                                            .paneId = paneId,
                                            .sessionId = "session-1",
                                            .model = std::move(modelName),
                                            .contextUsedTokens = 10,
                                            .items = std::move(items),
                                            .hasMore = hasMore}});
    }

    /// The next live event of the record; a reset starts a new generation.
    void event(std::vector<ChatItem> items, bool reset = false, std::string modelName = "m1",
               std::uint64_t tokens = 20) {
        ++sequence;
        if (reset)
            ++generation;
        model.receive({.seq = 2000 + sequence,
                       .body = ChatEvent{.reset = reset,
                                         .state = state(),
                                         .paneId = paneId,
                                         .model = std::move(modelName),
                                         .contextUsedTokens = tokens,
                                         .items = std::move(items)}});
    }

    /// Opens the transcript with the newest page holding `items`.
    void open(std::vector<ChatItem> items, bool hasMore = false) {
        model.loadNewest(50);
        answer(std::move(items), hasMore);
    }

    std::vector<std::uint64_t> indexes() const {
        std::vector<std::uint64_t> shown;
        for (const auto& row : model.rows())
            shown.push_back(row.itemIndex);
        return shown;
    }

    std::vector<std::string> ids() const {
        std::vector<std::string> shown;
        for (const auto& row : model.rows())
            shown.push_back(row.id.itemID);
        return shown;
    }
};

using TranscriptFixture = BasicTranscriptFixture<>;

} // namespace velmor::testing
