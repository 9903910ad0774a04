// What taking one page of a long history costs as the history grows: a journal page and a commit
// log page, each at ten times the entries held; and what cutting a long journal into days costs
// beside copying its entries.

#include "VelmorKit/Agents/ActivityViewModel.h"
#include "VelmorKit/Agents/RepoLogViewModel.h"
#include "harness/figures.h"

#include <fmt/core.h>

#include <cstdlib>
#include <optional>

using namespace velmor;

namespace {

constexpr std::uint32_t pageSize = 50;
/// A model is filled afresh once it has grown by a quarter, so that a case times pages taken at
/// about the size it names.
constexpr std::size_t growthAllowed = 4;

void check(bool holds) {
    if (!holds)
        std::abort();
}

JournalEntry journalEntry(std::uint64_t seq) {
    return {.seq = seq,
            .atUnixMs = 1'700'000'000'000 + seq * 60'000,
            .deviceId = fmt::format("{:032x}", seq * 2'654'435'761U),
            .op = "terminal_attach",
            .target = fmt::format("/Users/me/code/project-{}", seq % 97),
            .outcome = "ok"};
}

/// Entries `newest` down to `newest - count + 1`, newest first, as the host pages them.
std::vector<JournalEntry> journalEntries(std::uint64_t newest, std::size_t count) {
    std::vector<JournalEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(journalEntry(newest - i));
    return entries;
}

bench::Case journalPage(std::size_t held) {
    return [held](benchmark::State& state) {
        std::uint64_t sequence = 0;
        std::optional<ActivityViewModel> model;
        std::vector<WireFrame> pages;
        std::size_t next = 0;
        const auto fill = [&] {
            const std::uint64_t newest = held + held / growthAllowed + 1;
            model.emplace([&](FrameBody) { return ++sequence; });
            model->loadNextPage(pageSize);
            model->receive({.body = JournalPage{sequence, journalEntries(newest, held), true}});
            check(model->entries().size() == held);
            pages.clear();
            for (std::uint64_t top = newest - held; pages.size() < held / growthAllowed / pageSize;
                 top -= pageSize)
                pages.push_back({.body = JournalPage{0, journalEntries(top, pageSize), true}});
            next = 0;
        };
        fill();
        for (auto _ : state) {
            if (next == pages.size()) {
                state.PauseTiming();
                fill();
                state.ResumeTiming();
            }
            model->loadNextPage(pageSize);
            std::get<JournalPage>(pages[next].body).inReplyTo = sequence;
            model->receive(pages[next++]);
        }
        check(!model->isLoading() && model->hasMore());
    };
}

std::vector<RepoCommit> commits(std::size_t first, std::size_t count) {
    std::vector<RepoCommit> commits;
    commits.reserve(count);
    for (std::size_t i = first; i < first + count; ++i)
        commits.push_back({.sha = fmt::format("{:040x}", i * 2'654'435'761U),
                           .subject = fmt::format("Make change number {}", i),
                           .author = "A. Developer",
                           .atUnixMs = 1'700'000'000'000 - i * 60'000});
    return commits;
}

bench::Case repoLogPage(std::size_t held) {
    return [held](benchmark::State& state) {
        std::uint64_t sequence = 0;
        RepoLogViewModel model([&](FrameBody) { return ++sequence; });
        const std::vector<RepoCommit> first = commits(0, held);
        std::vector<WireFrame> pages;
        for (std::size_t start = held; pages.size() < held / growthAllowed / pageSize;
             start += pageSize)
            pages.push_back({.body = RepoLogReply{0, "w", commits(start, pageSize), true}});
        std::size_t next = pages.size();
        for (auto _ : state) {
            if (next == pages.size()) {
                state.PauseTiming();
                model.loadFirstPage("w");
                model.receive({.body = RepoLogReply{sequence, "w", first, true}});
                check(model.commits().size() == held);
                next = 0;
                state.ResumeTiming();
            }
            model.loadNextPage();
            std::get<RepoLogReply>(pages[next].body).inReplyTo = sequence;
            model.receive(pages[next++]);
        }
        check(!model.isLoading() && model.hasMore());
    };
}

constexpr std::size_t journalLength = 100'000;
constexpr int journalDays = 175;

/// The journal's entries spread evenly over its days, newest first, as the timeline shows them.
const std::vector<JournalEntry>& longJournal() {
    static const std::vector<JournalEntry> entries = [] {
        std::vector<JournalEntry> entries = journalEntries(journalLength, journalLength);
        constexpr std::uint64_t spanMs = std::uint64_t(journalDays) * 86'400'000;
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i].atUnixMs = 1'790'000'000'000 - i * spanMs / journalLength;
        return entries;
    }();
    return entries;
}

void dayCut(benchmark::State& state) {
    const Calendar newYork{TimeZone{"America/New_York"}};
    const std::vector<JournalEntry>& entries = longJournal();
    const Date now = dateFromUnixMs(entries.front().atUnixMs);
    for (auto _ : state) {
        const auto groups = ActivityViewModel::dayGroups(entries, now, newYork);
        check(groups.size() >= journalDays && groups.size() <= journalDays + 1);
    }
}

void copyOfTheEntries(benchmark::State& state) {
    const std::vector<JournalEntry>& entries = longJournal();
    for (auto _ : state) {
        std::vector<JournalEntry> copy = entries;
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

int main() {
    const auto times = bench::medians({{"journal10k", journalPage(10'000)},
                                       {"journal100k", journalPage(100'000)},
                                       {"log10k", repoLogPage(10'000)},
                                       {"log100k", repoLogPage(100'000)},
                                       {"dayCut", dayCut},
                                       {"copy", copyOfTheEntries}});
    bench::reportAtMost("journal_page_growth", times.at("journal100k") / times.at("journal10k"), 3);
    bench::reportAtMost("repo_log_page_growth", times.at("log100k") / times.at("log10k"), 2);
    bench::reportAtMost("journal_day_cut_over_copy", times.at("dayCut") / times.at("copy"), 4);
}
