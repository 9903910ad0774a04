#include "VelmorKit/Agents/RepoDiffViewModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor::testing {
namespace {

RepoFileDiff file(std::string path, std::string unified = "@@ -1 +1 @@\n-a\n+b\n") {
    return {.path = std::move(path), .unified = std::move(unified), .added = 1, .removed = 1};
}

struct RepoDiffs : ::testing::Test {
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 20;
    RepoDiffViewModel model{[this](FrameBody body) {
        sent.push_back(std::move(body));
        return nextSequence ? std::optional(nextSequence.value()++) : std::nullopt;
    }};

    void reply(std::uint64_t inReplyTo, std::string workspaceId, std::vector<RepoFileDiff> files,
               std::uint32_t omitted = 0) {
        model.receive(
            {.body = RepoDiffReply{inReplyTo, std::move(workspaceId), std::move(files), omitted}});
    }
};

TEST_F(RepoDiffs, TakesTheReplyToTheLatestRequestForItsWorkspace) {
    model.loadDiff("w1");
    EXPECT_EQ(sent, (std::vector<FrameBody>{RepoDiff{.workspaceId = "w1", .path = ""}}));
    EXPECT_TRUE(model.isLoading());

    model.loadDiff("w2");
    reply(20, "w1", {file("old")});
    reply(21, "w1", {file("other workspace")});
    model.receive({.body = ErrorFrame{.inReplyTo = 21, .code = ErrorCode::notFound}});
    EXPECT_TRUE(model.files().empty());
    EXPECT_TRUE(model.isLoading()) << "an error leaves the request pending";

    RepoFileDiff binary = file("logo.png", "");
    binary.binary = true;
    RepoFileDiff cut = file("big.txt", "@@ partial");
    cut.truncated = true;
    reply(21, "w2", {cut, binary, file("big.txt", "second of the name")},
          std::numeric_limits<std::uint32_t>::max());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.files(), (std::vector<RepoDiffFileRow>{cut, binary}))
        << "the first of two with one path";
    EXPECT_EQ(model.filesOmitted(), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(model.selectedPath(), "big.txt") << "the first file";
    EXPECT_EQ(model.selectedFile(), cut);

    model.select("missing");
    EXPECT_EQ(model.selectedPath(), "big.txt");
    model.select("logo.png");
    EXPECT_EQ(model.selectedFile(), binary);
    reply(21, "w2", {});
    EXPECT_EQ(model.files().size(), 2u) << "a request is answered once";
}

TEST_F(RepoDiffs, StartsEachLoadCleared) {
    model.loadDiff("w1");
    reply(20, "w1", {file("a"), file("b")}, 2);
    model.select("b");

    nextSequence.reset();
    model.loadDiff("w1");
    EXPECT_EQ(model.workspaceId(), "w1");
    EXPECT_TRUE(model.files().empty());
    EXPECT_EQ(model.filesOmitted(), 0u);
    EXPECT_EQ(model.selectedPath(), std::nullopt);
    EXPECT_FALSE(model.isLoading()) << "an unwritten request leaves the diff idle";
    reply(20, "w1", {file("a")});
    EXPECT_TRUE(model.files().empty());

    nextSequence = 30;
    model.loadDiff("w1");
    reply(30, "w1", {}, 3);
    EXPECT_TRUE(model.files().empty());
    EXPECT_EQ(model.filesOmitted(), 3u);
    EXPECT_EQ(model.selectedPath(), std::nullopt);
    EXPECT_EQ(model.selectedFile(), std::nullopt);
}

} // namespace
} // namespace velmor::testing
