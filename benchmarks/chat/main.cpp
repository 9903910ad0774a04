// What one appended item costs a long transcript against a short one: the display guard, the row,
// its inline markdown and the row index, from the frame to the shown row. What a row keeps of its
// parsed markdown, for each byte of its text, in the shape that costs the most. And the longest
// that the main thread takes over a short row while other threads parse the slowest markdown.

#include "VelmorKit/Chat/ChatViewModel.h"
#include "harness/figures.h"
#include "harness/idle_scheduler.h"
#include "support/MarkdownShapes.h"
#include "support/ResidentMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

/// The markdown that the bounds admit and that takes the parser longest, at the largest text: a
/// node for nearly every character.
std::string slowestMarkdown() {
    std::string text;
    while (text.size() + 2 <= testing::largestMarkdownText)
        text += "*[";
    return text;
}

/// The longest, in milliseconds, that appending a short row holds the main thread while three
/// other threads parse the slowest markdown without a pause, as the background parses of three
/// transcripts may.
double longestShortRowMilliseconds() {
    constexpr int workers = 3;
    constexpr int samples = 400;
    const std::string slowest = slowestMarkdown();
    std::atomic<bool> stop = false;
    std::atomic<int> started = 0;
    std::vector<std::jthread> parsing;
    for (int worker = 0; worker < workers; ++worker) {
        parsing.emplace_back([&] {
            ++started;
            while (!stop.load(std::memory_order_relaxed))
                benchmark::DoNotOptimize(ChatMarkdownDocument(slowest));
        });
    }
    while (started.load() < workers)
        std::this_thread::yield();
    std::unique_ptr<Transcript> transcript;
    double longest = 0;
    for (int sample = 0; sample < samples; ++sample) {
        if (sample % appendsPerTranscript == 0)
            transcript = std::make_unique<Transcript>(125);
        const auto start = std::chrono::steady_clock::now();
        transcript->appendOne();
        const std::chrono::duration<double, std::milli> taken =
            std::chrono::steady_clock::now() - start;
        longest = std::max(longest, taken.count());
    }
    stop = true;
    return longest;
}

} // namespace

int main() {
    const auto times =
        bench::medians({{"append/125", appending(125)}, {"append/8000", appending(8000)}});
    bench::reportAtMost("chat_append_growth", times.at("append/8000") / times.at("append/125"), 3);
    bench::reportAtMost("chat_markdown_kept", keptPerByte(), 30);
    // A frame at 60 Hz.
    bench::reportAtMost("chat_short_row_wait_ms", longestShortRowMilliseconds(), 16.7);
}
