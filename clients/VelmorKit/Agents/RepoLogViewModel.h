#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmor {

/// One commit as the log screen shows it, identified by its hash.
using RepoLogCommitRow = RepoCommit;

/// The commits of one workspace's repository, newest first, a page at a time: each later page
/// starts just before the last commit shown, until the host says there are no older ones. One
/// page is asked for at a time, and only the reply to it for the current workspace is taken; an
/// error leaves the page pending until the log is loaded again. Main thread only.
class RepoLogViewModel {
public:
    static constexpr std::uint32_t pageSize = 50;

    explicit RepoLogViewModel(FrameSender send);

    /// Starts the log of the workspace afresh, abandoning any page awaited.
    void loadFirstPage(const std::string& workspaceId);
    /// Asks for the page before the last commit shown. Does nothing while a page is awaited,
    /// once the log has ended, or before any commit; a request that isn't written changes
    /// nothing.
    void loadNextPage();
    /// Every frame from the host, unfiltered. A page adds the commits not shown yet, in its order,
    /// and ends the log unless it added one.
    void receive(const WireFrame& frame);
    /// Selects the first commit with that hash; an unknown hash changes nothing.
    void select(const std::string& sha);

    const std::string& workspaceId() const { return workspaceId_.value(); }
    const std::vector<RepoLogCommitRow>& commits() const { return commits_.value(); }
    /// Older commits may exist beyond the last one shown.
    bool hasMore() const { return hasMore_.value(); }
    bool isLoading() const { return isLoading_.value(); }
    const std::optional<RepoLogCommitRow>& selected() const { return selected_.value(); }
    const QProperty<std::string>& workspaceIdProperty() const { return workspaceId_; }
    /// Notifies of every page taken, even an empty one.
    const QProperty<std::vector<RepoLogCommitRow>>& commitsProperty() const { return commits_; }
    const QProperty<bool>& hasMoreProperty() const { return hasMore_; }
    const QProperty<bool>& isLoadingProperty() const { return isLoading_; }
    const QProperty<std::optional<RepoLogCommitRow>>& selectedProperty() const { return selected_; }

private:
    void request(const std::string& beforeSha);

    const FrameSender send_;
    QProperty<std::string> workspaceId_;
    QProperty<std::vector<RepoLogCommitRow>> commits_;
    /// The hash of every commit shown, each shown once.
    std::set<std::string> shownShas_;
    QProperty<bool> hasMore_{true};
    QProperty<bool> isLoading_{false};
    QProperty<std::optional<RepoLogCommitRow>> selected_;
    std::optional<std::uint64_t> pendingSeq_;
    /// Counts the requests made, so that one made while another is written supersedes it.
    std::uint64_t requests_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
