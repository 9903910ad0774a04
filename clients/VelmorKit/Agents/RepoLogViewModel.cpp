#include "VelmorKit/Agents/RepoLogViewModel.h"

#include "VelmorKit/Common/ChangeNotifying.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

RepoLogViewModel::RepoLogViewModel(FrameSender send) : send_(requireSender(std::move(send))) {}

void RepoLogViewModel::loadFirstPage(const std::string& workspaceId) {
    {
        const UpdateGroup group;
        workspaceId_ = workspaceId;
        commits_ = std::vector<RepoLogCommitRow>();
        shownShas_.clear();
        hasMore_ = true;
        selected_ = std::nullopt;
        pendingSeq_.reset();
        isLoading_ = false;
    }
    // An empty hash asks for the newest page.
    request({});
}

void RepoLogViewModel::loadNextPage() {
    if (isLoading_.value() || !hasMore_.value() || commits_.value().empty())
        return;
    request(commits_.value().back().sha);
}

void RepoLogViewModel::request(const std::string& beforeSha) {
    if (isLoading_.value())
        return;
    const auto watch = lifetime_.watch();
    const std::uint64_t request = ++requests_;
    const auto sequence = send_(
        RepoLog{.workspaceId = workspaceId_.value(), .beforeSha = beforeSha, .count = pageSize});
    // A request made while this one was written, as the link's observers may, is the latest.
    if (!watch || !sequence || request != requests_)
        return;
    const UpdateGroup group;
    pendingSeq_ = *sequence;
    isLoading_ = true;
}

void RepoLogViewModel::receive(const WireFrame& frame) {
    const auto* reply = std::get_if<RepoLogReply>(&frame.body);
    if (!reply || pendingSeq_ != reply->inReplyTo || reply->workspaceId != workspaceId_.value())
        return;
    const UpdateGroup group;
    pendingSeq_.reset();
    isLoading_ = false;
    // The page is added to the commits shown, not to a copy of them, so that it costs the page.
    bool ledFurther = false;
    changeNotifying(commits_, [&](std::vector<RepoLogCommitRow>& commits) {
        const std::size_t shown = commits.size();
        for (const RepoLogCommitRow& commit : reply->commits) {
            if (shownShas_.insert(commit.sha).second)
                commits.push_back(commit);
        }
        ledFurther = commits.size() > shown;
    });
    // The next page starts before the last commit shown, so a page that shows nothing new would
    // be asked for again and again.
    hasMore_ = reply->hasMore && ledFurther;
}

void RepoLogViewModel::select(const std::string& sha) {
    const auto& commits = commits_.value();
    const auto found = std::ranges::find(commits, sha, &RepoLogCommitRow::sha);
    if (found != commits.end())
        selected_ = *found;
}

} // namespace velmor
