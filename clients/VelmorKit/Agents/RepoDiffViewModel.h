#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// One changed file as the diff screen shows it, identified by its path: the host's record as it
/// came, cut markers included.
using RepoDiffFileRow = RepoFileDiff;

/// The changes of one workspace's repository: every file's diff from one request, in the host's
/// order, with one file selected. The host bounds the reply and marks each cut: a file whose diff
/// it shortened is `truncated`, and the files it left off the end are counted. Only the reply to
/// the latest request for the current workspace is taken; an error leaves the request pending
/// until the next load. Main thread only.
class RepoDiffViewModel {
public:
    explicit RepoDiffViewModel(FrameSender send);

    /// Clears what is shown and asks for all files of the workspace. A request that isn't written
    /// leaves the empty diff, not loading.
    void loadDiff(const std::string& workspaceId);
    /// Every frame from the host, unfiltered.
    void receive(const WireFrame& frame);
    /// Takes only the path of a shown file.
    void select(const std::string& path);

    /// The first file with the selected path.
    std::optional<RepoDiffFileRow> selectedFile() const;

    const std::string& workspaceId() const { return workspaceId_.value(); }
    const std::vector<RepoDiffFileRow>& files() const { return files_.value(); }
    /// How many files the host left off the end of its reply.
    std::uint32_t filesOmitted() const { return filesOmitted_.value(); }
    bool isLoading() const { return isLoading_.value(); }
    const std::optional<std::string>& selectedPath() const { return selectedPath_.value(); }
    const QProperty<std::string>& workspaceIdProperty() const { return workspaceId_; }
    const QProperty<std::vector<RepoDiffFileRow>>& filesProperty() const { return files_; }
    const QProperty<std::uint32_t>& filesOmittedProperty() const { return filesOmitted_; }
    const QProperty<bool>& isLoadingProperty() const { return isLoading_; }
    const QProperty<std::optional<std::string>>& selectedPathProperty() const {
        return selectedPath_;
    }

private:
    const FrameSender send_;
    QProperty<std::string> workspaceId_;
    QProperty<std::vector<RepoDiffFileRow>> files_;
    QProperty<std::uint32_t> filesOmitted_{0};
    QProperty<bool> isLoading_{false};
    QProperty<std::optional<std::string>> selectedPath_;
    std::optional<std::uint64_t> pendingSeq_;
    /// Counts the requests made, so that one made while another is written supersedes it.
    std::uint64_t requests_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
