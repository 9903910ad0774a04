#include "VelmorKit/Agents/ActivityViewModel.h"
#include "VelmorKit/Agents/NewWorkspaceViewModel.h"
#include "VelmorKit/Agents/RepoDiffViewModel.h"
#include "VelmorKit/Agents/RepoLogViewModel.h"
#include "VelmorKit/Agents/StartAgentViewModel.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

/// Numbers frames as the host link does, after telling its observers, one of which may make
/// another request of the same model before the first is written.
struct Link {
    std::vector<FrameBody> sent;
    std::uint64_t lastSequence = 10;
    std::function<void()> observer;

    FrameSender sender() {
        return [this](FrameBody body) {
            if (const auto observe = std::exchange(observer, nullptr))
                observe();
            sent.push_back(std::move(body));
            return ++lastSequence;
        };
    }
};

// The request made during the write is numbered first; the one written last is the older.
constexpr std::uint64_t latest = 11;

TEST(RequestsMadeWhileWriting, LeaveTheLatestRequestToBeAnswered) {
    struct Case {
        const char* name;
        /// Makes a request during which another is made, answers the latest, and says whether
        /// the model took the answer.
        std::function<bool(Link&)> run;
    };
    const Case cases[] = {
        {"a commit log for another workspace",
         [](Link& link) {
             RepoLogViewModel model(link.sender());
             link.observer = [&] { model.loadFirstPage("b"); };
             model.loadFirstPage("a");
             model.receive({.body = RepoLogReply{latest, "b", {{.sha = "c1"}}, false}});
             return !model.isLoading() && model.commits().size() == 1;
         }},
        {"a diff of another workspace",
         [](Link& link) {
             RepoDiffViewModel model(link.sender());
             link.observer = [&] { model.loadDiff("b"); };
             model.loadDiff("a");
             model.receive({.body = RepoDiffReply{latest, "b", {{.path = "f"}}, 0}});
             return !model.isLoading() && model.files().size() == 1;
         }},
        {"a journal page",
         [](Link& link) {
             ActivityViewModel model(link.sender());
             link.observer = [&] { model.loadNextPage(5); };
             model.loadNextPage(5);
             model.receive({.body = JournalPage{latest, {{.seq = 3}}, true}});
             return !model.isLoading() && model.entries().size() == 1;
         }},
        {"another folder",
         [](Link& link) {
             NewWorkspaceViewModel model("s1", link.sender());
             link.observer = [&] { model.loadRoots(); };
             model.open("/a");
             model.receive({.body = DirListing{latest, "", {{.name = "/Users/me"}}}});
             return model.entries().size() == 1;
         }},
        {"another workspace",
         [](Link& link) {
             NewWorkspaceViewModel model("s1", link.sender());
             link.observer = [&] { model.createWorkspace("/b"); };
             model.createWorkspace("/a");
             model.receive({.body = Ack{.inReplyTo = latest, .workspaceId = "w-b"}});
             return model.createdWorkspaceId() == "w-b";
         }},
        {"another agent",
         [](Link& link) {
             StartAgentViewModel model(StartAgentTarget::WorkspaceId{"w1"}, link.sender());
             CatalogSnapshot catalog;
             catalog.engines = {{.name = "claude"}, {.name = "codex"}};
             model.apply(catalog);
             link.observer = [&] { model.start("codex", ""); };
             model.start("claude", "");
             model.receive({.body = Ack{.inReplyTo = latest, .paneId = "p-codex"}});
             return model.acknowledgedPaneId() == "p-codex" && !model.isPending();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        EXPECT_TRUE(c.run(link));
        EXPECT_EQ(link.sent.size(), 2u);
    }
}

} // namespace
} // namespace velmor::testing
