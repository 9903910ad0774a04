#include "VelmorKit/Agents/RepoLogViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

namespace velmor::testing {
namespace {

std::vector<RepoCommit> commits(int from, int count) {
    std::vector<RepoCommit> page;
    for (int index = from; index < from + count; ++index)
        page.push_back({.sha = "c" + std::to_string(index),
                        .subject = "change " + std::to_string(index),
                        .author = "me",
                        .atUnixMs = std::numeric_limits<std::uint64_t>::max()});
    return page;
}

struct RepoLogs : ::testing::Test {
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 40;
    RepoLogViewModel model{[this](FrameBody body) {
        sent.push_back(std::move(body));
        return nextSequence ? std::optional(nextSequence.value()++) : std::nullopt;
    }};

    void reply(std::uint64_t inReplyTo, std::string workspaceId, std::vector<RepoCommit> page,
               bool hasMore = true) {
        model.receive(
            {.body = RepoLogReply{inReplyTo, std::move(workspaceId), std::move(page), hasMore}});
    }
};

TEST_F(RepoLogs, PagesBackFromTheLastCommitUntilTheLogEnds) {
    model.loadNextPage();
    EXPECT_TRUE(sent.empty()) << "nothing to page back from";
    EXPECT_TRUE(model.hasMore());

    model.loadFirstPage("w1");
    model.loadNextPage();
    EXPECT_EQ(sent,
              (std::vector<FrameBody>{RepoLog{.workspaceId = "w1", .beforeSha = "", .count = 50}}))
        << "one page at a time";

    reply(40, "w1", commits(1, 50));
    EXPECT_FALSE(model.isLoading());
    model.loadNextPage();
    model.loadNextPage();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], FrameBody(RepoLog{.workspaceId = "w1", .beforeSha = "c50", .count = 50}));

    int changes = 0;
    const QPropertyNotifier watch(model.commitsProperty(), [&] { ++changes; });
    reply(41, "w1", {}, false);
    EXPECT_EQ(changes, 1) << "an empty page is heard too";
    EXPECT_EQ(model.commits().size(), 50u);
    EXPECT_FALSE(model.hasMore());
    model.loadNextPage();
    EXPECT_EQ(sent.size(), 2u) << "the log has ended";
}

TEST_F(RepoLogs, TakesOnlyTheReplyToTheLatestPageForItsWorkspace) {
    model.loadFirstPage("w1");
    model.loadFirstPage("w2");
    reply(40, "w2", commits(1, 1));
    reply(41, "w1", commits(2, 1));
    model.receive({.body = ErrorFrame{.inReplyTo = 41, .code = ErrorCode::gone}});
    EXPECT_TRUE(model.commits().empty());
    EXPECT_TRUE(model.isLoading()) << "an error leaves the page pending";
    model.loadNextPage();
    EXPECT_EQ(sent.size(), 2u);

    reply(41, "w2", commits(3, 2));
    reply(41, "w2", commits(5, 2));
    EXPECT_EQ(model.commits(), commits(3, 2)) << "a page is answered once";
}

TEST_F(RepoLogs, KeepsWhatItShowsWhenARequestIsNotWritten) {
    nextSequence.reset();
    model.loadFirstPage("w1");
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.hasMore());

    nextSequence = 50;
    model.loadFirstPage("w1");
    reply(50, "w1", commits(1, 2));
    nextSequence.reset();
    model.loadNextPage();
    EXPECT_EQ(model.commits(), commits(1, 2));
    EXPECT_FALSE(model.isLoading());
    nextSequence = 60;
    model.loadNextPage();
    EXPECT_EQ(sent.back(), FrameBody(RepoLog{.workspaceId = "w1", .beforeSha = "c2", .count = 50}));
}

TEST_F(RepoLogs, KeepsTheSelectionAcrossPagesAndShowsEachCommitOnce) {
    model.loadFirstPage("w1");
    reply(40, "w1", commits(1, 2));
    model.select("c2");
    model.select("unknown");
    EXPECT_EQ(model.selected(), commits(2, 1)[0]);

    model.loadNextPage();
    std::vector<RepoCommit> repeated = commits(2, 2);
    repeated[0].subject = "the host's second copy";
    reply(41, "w1", repeated);
    EXPECT_EQ(model.commits(), commits(1, 3)) << "the first of each hash";
    EXPECT_EQ(model.selected(), commits(2, 1)[0]);
    model.select("c2");
    EXPECT_EQ(model.selected()->subject, "change 2") << "the first of that hash";

    model.loadFirstPage("w1");
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_TRUE(model.commits().empty());
}

TEST(RepoLogPaging, StopsWherePagesBringNothingNew) {
    enum class Host { honest, fromTheCursorOn, ignoresTheCursor };
    struct Case {
        const char* name;
        Host host;
        /// The host says there is more, whatever is left.
        bool alwaysMore;
        std::size_t shown;
        std::size_t requests;
    };
    // The repository holds c1 to c120, newest first.
    const Case cases[] = {
        {"an honest host", Host::honest, false, 120, 3},
        {"an honest host, always more", Host::honest, true, 120, 4},
        {"pages that start at the cursor", Host::fromTheCursorOn, false, 120, 3},
        {"the same page each time", Host::ignoresTheCursor, true, 50, 2},
    };
    constexpr int newest = 120;
    constexpr int patience = 20;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<FrameBody> sent;
        RepoLogViewModel model([&](FrameBody body) {
            sent.push_back(std::move(body));
            return std::optional<std::uint64_t>(sent.size());
        });
        model.loadFirstPage("w1");
        for (int round = 0; round < patience && model.isLoading(); ++round) {
            const std::string& before = std::get<RepoLog>(sent.back()).beforeSha;
            int start = newest;
            if (!before.empty() && each.host != Host::ignoresTheCursor)
                start = std::stoi(before.substr(1)) - (each.host == Host::honest ? 1 : 0);
            const int count = std::min<int>(RepoLogViewModel::pageSize, start);
            std::vector<RepoCommit> page = commits(start - count + 1, count);
            std::ranges::reverse(page);
            model.receive({.body = RepoLogReply{sent.size(), "w1", std::move(page),
                                                each.alwaysMore || start - count > 0}});
            model.loadNextPage();
        }
        EXPECT_EQ(model.commits().size(), each.shown);
        EXPECT_EQ(sent.size(), each.requests);
        EXPECT_FALSE(model.hasMore());
    }
}

} // namespace
} // namespace velmor::testing
