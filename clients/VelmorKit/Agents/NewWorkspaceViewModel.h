#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// Creates a workspace on a host: the user picks one of its multiplexer sessions, walks its
/// folders from the roots it offers, selects one, and asks for a workspace there. Listing and
/// creation are separate exchanges, each taking only the reply to its latest request; a request
/// that isn't written leaves nothing pending. Nothing is retried. Main thread only.
class NewWorkspaceViewModel {
public:
    /// With no sessions to choose from.
    NewWorkspaceViewModel(std::string sessionId, FrameSender send);
    /// The first session is chosen; none when the list is empty.
    NewWorkspaceViewModel(std::vector<Session> sessions, FrameSender send);

    /// Asks for the roots, which come as full paths.
    void loadRoots();
    /// Asks for the folders in `path`, as given; the host judges it.
    void open(const std::string& path);
    /// Takes a listed session only, and clears the selected folder.
    void selectSession(const std::string& sessionId);
    /// Takes only a folder of the shown listing, by its full path, and clears the last refusal.
    void selectFolder(const std::string& path);
    void clearFolderSelection();
    void createSelectedWorkspace();
    /// Needs a session and a path. Clears the last refusal; the last created id stays until the
    /// host answers.
    void createWorkspace(const std::string& path);
    /// Every frame from the host, unfiltered. A listing settles the listing request that it
    /// answers; an acknowledgement or an error settles the creation request.
    void receive(const WireFrame& frame);

    /// The root that holds the selected folder: the longest that is the folder or one of its
    /// ancestors, the first of equal ones.
    std::optional<std::string> canonicalRoot() const;

    const std::vector<Session>& sessions() const { return sessions_; }
    const std::string& sessionId() const { return sessionId_.value(); }
    /// Empty for the roots, or before any listing.
    const std::string& currentPath() const { return currentPath_.value(); }
    const std::vector<DirEntry>& entries() const { return entries_.value(); }
    const std::optional<std::string>& selectedPath() const { return selectedPath_.value(); }
    const std::optional<ErrorFrame>& createError() const { return createError_.value(); }
    const std::optional<std::string>& createdWorkspaceId() const {
        return createdWorkspaceId_.value();
    }
    const QProperty<std::string>& sessionIdProperty() const { return sessionId_; }
    const QProperty<std::string>& currentPathProperty() const { return currentPath_; }
    const QProperty<std::vector<DirEntry>>& entriesProperty() const { return entries_; }
    const QProperty<std::optional<std::string>>& selectedPathProperty() const {
        return selectedPath_;
    }
    const QProperty<std::optional<ErrorFrame>>& createErrorProperty() const { return createError_; }
    const QProperty<std::optional<std::string>>& createdWorkspaceIdProperty() const {
        return createdWorkspaceId_;
    }

private:
    void browse(FrameBody request);
    /// The entry's full path: the shown folder joined with its name, or the name alone among the
    /// roots.
    std::string joined(const DirEntry& entry) const;

    const std::vector<Session> sessions_;
    const FrameSender send_;
    QProperty<std::string> sessionId_;
    QProperty<std::string> currentPath_;
    QProperty<std::vector<DirEntry>> entries_;
    /// The full paths of the last roots listing.
    QProperty<std::vector<std::string>> roots_;
    QProperty<std::optional<std::string>> selectedPath_;
    QProperty<std::optional<ErrorFrame>> createError_;
    QProperty<std::optional<std::string>> createdWorkspaceId_;
    std::optional<std::uint64_t> pendingBrowseSeq_;
    std::optional<std::uint64_t> pendingCreateSeq_;
    /// Count the requests of each kind made, so that one made while another is written
    /// supersedes it.
    std::uint64_t browses_ = 0;
    std::uint64_t creations_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
