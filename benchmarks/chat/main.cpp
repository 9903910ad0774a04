// What one appended item costs a long transcript against a short one: the display guard, the row,
// its inline markdown and the row index, from the frame to the shown row. And what a row keeps of
// its parsed markdown, for each byte of its text, in the shape that costs the most.

#include "VelmorKit/Chat/ChatViewModel.h"
#include "harness/figures.h"
#include "harness/idle_scheduler.h"
#include "support/MarkdownShapes.h"
#include "support/ResidentMemory.h"

#include <algorithm>
#include <memory>
#include <string>

using namespace velmor;

namespace {

constexpr std::uint64_t epoch = 1;
constexpr const char* paneId = "pane";
/// The guard remembers at most 8,192 items, so a transcript is built afresh after this many.
constexpr std::uint64_t appendsPerTranscript = 64;
constexpr std::size_t itemsPerEvent = 256;

ChatItem item(std::uint64_t index, bool assistant) {
    ChatItem item{.itemId = "item-" + std::to_string(index),
                  .revision = 1,
                  .itemIndex = index,
                  .at = "2026-12-28T10:00:00Z"};
    if (assistant)
        item.kind = ChatItemKind::Assistant{{.markdown = "Done: the **build** passes."}};
    else
        item.kind = ChatItemKind::User{{.text = "Run the tests, please."}};
    return item;
}

/// A transcript of `rows` rows, live on its subscription.
class Transcript {
public:
    explicit Transcript(std::uint64_t rows)
        : model_(
              paneId, epoch, [this](FrameBody) { return ++sent_; }, scheduler_) {
        model_.loadNewest(1);
        model_.receive(
            {.seq = 1,
             .body = ChatSnapshot{
                 .state = state(), .inReplyTo = sent_, .paneId = paneId, .sessionId = "session"}});
        std::vector<ChatItem> items;
        for (std::uint64_t index = 0; index < rows; ++index) {
            items.push_back(item(index, index % 2 == 1));
            if (items.size() == itemsPerEvent || index + 1 == rows)
                append(std::exchange(items, {}));
        }
        next_ = rows;
    }

    void appendOne() { append({item(next_++, true)}); }

    std::size_t rows() const { return model_.rows().size(); }

private:
    ChatState state() const {
        return {.epoch = epoch,
                .sessionId = "session",
                .generation = 1,
                .subscriptionId = 1,
                .sequence = sequence_,
                .health = ChatHealth::ready};
    }

    void append(std::vector<ChatItem> items) {
        ++sequence_;
        model_.receive(
            {.seq = sequence_,
             .body = ChatEvent{
                 .state = state(), .paneId = paneId, .model = "model", .items = std::move(items)}});
    }

    /// Every markdown here is short enough to be parsed in place, so none is deferred.
    bench::IdleScheduler scheduler_;
    std::uint64_t sent_ = 0;
    std::uint64_t sequence_ = 1;
    std::uint64_t next_ = 0;
    ChatViewModel model_;
};

bench::Case appending(std::uint64_t rows) {
    return [rows](benchmark::State& state) {
        auto transcript = std::make_unique<Transcript>(rows);
        std::uint64_t appended = 0;
        for (auto _ : state) {
            if (appended++ == appendsPerTranscript) {
                state.PauseTiming();
                transcript = std::make_unique<Transcript>(rows);
                appended = 1;
                state.ResumeTiming();
            }
            transcript->appendOne();
        }
        if (transcript->rows() < rows)
            state.SkipWithError("the guard refused the transcript");
    };
}

/// The bytes that a row keeps of its parsed markdown for each byte of its text, the most of any
/// shape at the largest text.
double keptPerByte() {
    double worst = 0;
    for (const testing::MarkdownShape shape : testing::markdownShapes) {
        const std::string text = testing::markdownOf(shape, testing::largestMarkdownText);
        const std::size_t before = testing::allocatedBytes();
        const auto document = std::make_shared<const ChatMarkdownDocument>(text);
        worst = std::max(worst, double(testing::allocatedBytes() - before) / double(text.size()));
    }
    return worst;
}

} // namespace

int main() {
    const auto times =
        bench::medians({{"append/125", appending(125)}, {"append/8000", appending(8000)}});
    bench::reportAtMost("chat_append_growth", times.at("append/8000") / times.at("append/125"), 3);
    bench::reportAtMost("chat_markdown_kept", keptPerByte(), 30);
}
