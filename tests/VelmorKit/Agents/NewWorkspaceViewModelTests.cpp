#include "VelmorKit/Agents/NewWorkspaceViewModel.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Model = NewWorkspaceViewModel;

std::vector<DirEntry> folders(std::vector<std::string> names) {
    std::vector<DirEntry> entries;
    for (std::string& name : names)
        entries.push_back({.name = std::move(name), .isGitRepo = false});
    return entries;
}

struct NewWorkspace : ::testing::Test {
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> nextSequence = 10;
    FrameSender send = [this](FrameBody body) {
        sent.push_back(std::move(body));
        return nextSequence ? std::optional(nextSequence.value()++) : std::nullopt;
    };
    Model model{std::vector<Session>{{"s1", "main"}, {"s2", "side"}}, send};

    /// Has the host answer the latest listing request with the folder and its entries.
    void show(Model& target, const std::string& path, std::vector<std::string> names) {
        if (path.empty())
            target.loadRoots();
        else
            target.open(path);
        target.receive({.body = DirListing{.inReplyTo = *nextSequence - 1,
                                           .path = path,
                                           .entries = folders(std::move(names))}});
    }
    void show(const std::string& path, std::vector<std::string> names) {
        show(model, path, std::move(names));
    }
};

TEST_F(NewWorkspace, TakesOnlyTheListingThatAnswersTheLatestRequest) {
    model.loadRoots();
    model.open("/Users/me");
    EXPECT_EQ(sent,
              (std::vector<FrameBody>{FrameBody::BrowseRoots{}, BrowseDir{.path = "/Users/me"}}));

    model.receive({.body = DirListing{.inReplyTo = 10, .entries = folders({"/stale"})}});
    EXPECT_TRUE(model.entries().empty()) << "the roots request was replaced";
    model.receive({.body = ErrorFrame{.inReplyTo = 11, .code = ErrorCode::notFound}});
    EXPECT_EQ(model.createError(), std::nullopt) << "a refused listing isn't shown";
    model.receive(
        {.body = DirListing{.inReplyTo = 11, .path = "/Users/me", .entries = folders({"code"})}});
    EXPECT_EQ(model.currentPath(), "/Users/me") << "still pending after the error";
    EXPECT_EQ(model.entries(), folders({"code"}));
    model.receive({.body = DirListing{.inReplyTo = 11, .path = "/again"}});
    EXPECT_EQ(model.currentPath(), "/Users/me") << "a request is answered once";

    model.open("/Users/me/code");
    nextSequence.reset();
    model.loadRoots();
    model.receive({.body = DirListing{.inReplyTo = 12, .path = "/Users/me/code"}});
    EXPECT_EQ(model.currentPath(), "/Users/me") << "an unwritten request abandons the earlier";
}

TEST_F(NewWorkspace, ShowsAFolderListedTwiceOnce) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"code", "notes"}, {"code", "notes"}},
        {{"code", "notes", "code", "code"}, {"code", "notes"}},
    };
    for (const auto& [listed, shown] : cases) {
        show("/Users/me", listed);
        EXPECT_EQ(model.entries(), folders(shown));
        show("", listed);
        EXPECT_EQ(model.entries(), folders(shown));
    }
}

TEST_F(NewWorkspace, SelectsOnlyAFolderOfTheShownListingByItsFullPath) {
    const struct {
        std::string folder;
        std::string entry;
        std::string path;
    } cases[] = {
        {"", "/Users/me", "/Users/me"},
        {"/", "Users", "/Users"},
        {"/Users", "me", "/Users/me"},
        {"/Users/", "me", "/Users/me"},
    };
    for (const auto& [folder, entry, path] : cases) {
        Model browser{"s1", send};
        show(browser, folder, {"other", entry});
        browser.selectFolder(path);
        EXPECT_EQ(browser.selectedPath(), path) << folder << " + " << entry;
        browser.selectFolder(entry == path ? "/elsewhere" : entry);
        EXPECT_EQ(browser.selectedPath(), path) << "not a full path of the listing";
    }

    show("/Users", {"me"});
    model.selectFolder("/Users/me");
    show("/Users/me", {"code"});
    model.selectFolder("");
    model.selectFolder("/Users/me");
    EXPECT_EQ(model.selectedPath(), "/Users/me") << "an earlier listing's folder is not taken";
    model.clearFolderSelection();
    EXPECT_EQ(model.selectedPath(), std::nullopt);
}

TEST_F(NewWorkspace, FindsTheLongestRootThatHoldsTheSelection) {
    const struct {
        std::string folder;
        std::string entry;
        std::string selection;
        std::optional<std::string> root;
    } cases[] = {
        {"/Users/me/code", "app", "/Users/me/code/app", "/Users/me/code"},
        {"/Users/me", "code", "/Users/me/code", "/Users/me/code"},
        {"/Users", "me", "/Users/me", "/Users/me"},
        {"/Users", "meadow", "/Users/meadow", std::nullopt},
        {"/", "Users", "/Users", std::nullopt},
        {"", "/", "/", "/"},
    };
    for (const auto& [folder, entry, selection, root] : cases) {
        Model browser{"s1", send};
        show(browser, "", {"/Users/me", "/Users/me/code", "/", "/Users/me"});
        EXPECT_EQ(browser.canonicalRoot(), std::nullopt) << "nothing selected";
        show(browser, folder, {entry});
        browser.selectFolder(selection);
        ASSERT_EQ(browser.selectedPath(), selection);
        EXPECT_EQ(browser.canonicalRoot(), root) << selection;
        show(browser, "/elsewhere", {"x"});
        EXPECT_EQ(browser.canonicalRoot(), root) << "a folder's listing keeps the roots";
        show(browser, "", {});
        EXPECT_EQ(browser.canonicalRoot(), std::nullopt) << "an empty roots listing drops them";
    }
}

TEST_F(NewWorkspace, ChoosesOnlyListedSessions) {
    EXPECT_EQ(model.sessionId(), "s1");
    show("/", {"srv"});
    model.selectFolder("/srv");
    model.selectSession("s9");
    EXPECT_EQ(model.sessionId(), "s1");
    EXPECT_EQ(model.selectedPath(), "/srv");
    model.selectSession("s2");
    EXPECT_EQ(model.sessionId(), "s2");
    EXPECT_EQ(model.selectedPath(), std::nullopt);

    Model given{"s7", send};
    EXPECT_TRUE(given.sessions().empty());
    EXPECT_EQ(given.sessionId(), "s7");
    given.selectSession("s7");
    EXPECT_EQ(given.sessionId(), "s7");

    Model none{std::vector<Session>{}, send};
    show(none, "/", {"srv"});
    none.selectFolder("/srv");
    const std::size_t listings = sent.size();
    none.createSelectedWorkspace();
    none.createWorkspace("/srv");
    EXPECT_EQ(sent.size(), listings) << "no session to create in";
}

TEST_F(NewWorkspace, SettlesOnlyTheLatestCreation) {
    model.createSelectedWorkspace();
    model.createWorkspace("");
    EXPECT_TRUE(sent.empty()) << "no folder";

    show("/", {"srv"});
    model.selectFolder("/srv");
    model.createSelectedWorkspace();
    EXPECT_EQ(sent.back(), FrameBody(CreateWorkspace{.path = "/srv", .sessionId = "s1"}));
    model.createWorkspace("/tmp");
    model.receive({.body = Ack{.inReplyTo = 11, .workspaceId = "w-old"}});
    model.receive({.body = ErrorFrame{.inReplyTo = 11, .code = ErrorCode::refused}});
    EXPECT_EQ(model.createdWorkspaceId(), std::nullopt);
    EXPECT_EQ(model.createError(), std::nullopt) << "replies to the replaced creation";

    const ErrorFrame refusal{.inReplyTo = 12, .code = ErrorCode::invalid, .message = "not a dir"};
    model.receive({.body = refusal});
    EXPECT_EQ(model.createError(), refusal);
    model.receive({.body = Ack{.inReplyTo = 12, .workspaceId = "w-late"}});
    EXPECT_EQ(model.createdWorkspaceId(), std::nullopt) << "settled by its error";

    model.createWorkspace("/srv");
    EXPECT_EQ(model.createError(), std::nullopt) << "a new creation clears the refusal";
    model.loadRoots();
    model.receive({.body = Ack{.inReplyTo = 14, .workspaceId = "w-browse"}});
    EXPECT_EQ(model.createdWorkspaceId(), std::nullopt) << "answers the listing's number";
    model.receive({.body = Ack{.inReplyTo = 13, .workspaceId = ""}});
    EXPECT_EQ(model.createdWorkspaceId(), "") << "even an empty id";

    model.createWorkspace("/srv");
    model.receive({.body = ErrorFrame{.inReplyTo = 15, .code = ErrorCode::refused}});
    model.selectFolder("/srv");
    EXPECT_EQ(model.createError(), std::nullopt) << "selecting a folder clears the refusal";

    nextSequence.reset();
    model.createWorkspace("/srv");
    model.receive({.body = Ack{.inReplyTo = 16}});
    EXPECT_EQ(model.createError(), std::nullopt);
    EXPECT_EQ(model.createdWorkspaceId(), "") << "an unwritten creation changes nothing";
}

TEST_F(NewWorkspace, MayBeFreedWhenANewCreationClearsTheRefusal) {
    auto owned = std::make_unique<Model>(std::vector<Session>{{"s1", "main"}}, send);
    owned->createWorkspace("/srv");
    owned->receive({.body = ErrorFrame{.inReplyTo = 10, .code = ErrorCode::refused}});
    QProperty<bool> refused;
    refused.setBinding([&] { return owned && owned->createError().has_value(); });
    const auto watcher = refused.addNotifier([&] { owned.reset(); });
    owned->createWorkspace("/srv");
    EXPECT_FALSE(owned);
    EXPECT_EQ(sent.size(), 1u) << "a freed model sends nothing";
}

} // namespace
} // namespace velmor::testing
