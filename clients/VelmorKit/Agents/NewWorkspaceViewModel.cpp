#include "VelmorKit/Agents/NewWorkspaceViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

NewWorkspaceViewModel::NewWorkspaceViewModel(std::string sessionId, FrameSender send)
    : send_(requireSender(std::move(send))), sessionId_(std::move(sessionId)) {}

NewWorkspaceViewModel::NewWorkspaceViewModel(std::vector<Session> sessions, FrameSender send)
    : sessions_(std::move(sessions)), send_(requireSender(std::move(send))),
      sessionId_(sessions_.empty() ? std::string() : sessions_.front().sessionId) {}

void NewWorkspaceViewModel::loadRoots() {
    browse(FrameBody::BrowseRoots{});
}

void NewWorkspaceViewModel::open(const std::string& path) {
    browse(BrowseDir{.path = path});
}

void NewWorkspaceViewModel::browse(FrameBody request) {
    const auto watch = lifetime_.watch();
    const std::uint64_t browse = ++browses_;
    const auto sequence = send_(std::move(request));
    // An unwritten request abandons the earlier one too: its reply would answer a stale question.
    // One made while this one was written, as the link's observers may, is the latest.
    if (watch && browse == browses_)
        pendingBrowseSeq_ = sequence;
}

void NewWorkspaceViewModel::selectSession(const std::string& sessionId) {
    if (std::ranges::find(sessions_, sessionId, &Session::sessionId) == sessions_.end())
        return;
    const UpdateGroup group;
    sessionId_ = sessionId;
    selectedPath_ = std::nullopt;
}

void NewWorkspaceViewModel::selectFolder(const std::string& path) {
    if (path.empty() || std::ranges::none_of(entries_.value(), [&](const DirEntry& entry) {
            return joined(entry) == path;
        }))
        return;
    const UpdateGroup group;
    selectedPath_ = path;
    createError_ = std::nullopt;
}

std::string NewWorkspaceViewModel::joined(const DirEntry& entry) const {
    const std::string& folder = currentPath_.value();
    if (folder.empty())
        return entry.name;
    return folder.ends_with('/') ? folder + entry.name : folder + '/' + entry.name;
}

void NewWorkspaceViewModel::clearFolderSelection() {
    selectedPath_ = std::nullopt;
}

void NewWorkspaceViewModel::createSelectedWorkspace() {
    if (const std::optional<std::string> path = selectedPath_.value())
        createWorkspace(*path);
}

void NewWorkspaceViewModel::createWorkspace(const std::string& path) {
    if (sessionId_.value().empty() || path.empty())
        return;
    // An observer of the error, or the sender, may free the model.
    const auto watch = lifetime_.watch();
    createError_ = std::nullopt;
    if (!watch)
        return;
    const std::uint64_t creation = ++creations_;
    const auto sequence = send_(CreateWorkspace{.path = path, .sessionId = sessionId_.value()});
    if (watch && creation == creations_)
        pendingCreateSeq_ = sequence;
}

void NewWorkspaceViewModel::receive(const WireFrame& frame) {
    if (const auto* listing = std::get_if<DirListing>(&frame.body)) {
        if (pendingBrowseSeq_ != listing->inReplyTo)
            return;
        pendingBrowseSeq_.reset();
        const UpdateGroup group;
        currentPath_ = listing->path;
        entries_ = firstOfEach(listing->entries, &DirEntry::name);
        if (listing->path.empty()) {
            std::vector<std::string> roots;
            std::ranges::transform(entries_.value(), std::back_inserter(roots), &DirEntry::name);
            roots_ = std::move(roots);
        }
    } else if (const auto* ack = std::get_if<Ack>(&frame.body)) {
        if (pendingCreateSeq_ != ack->inReplyTo)
            return;
        pendingCreateSeq_.reset();
        createdWorkspaceId_ = ack->workspaceId;
    } else if (const auto* error = std::get_if<ErrorFrame>(&frame.body)) {
        // Only a creation's refusal is shown; a refused listing leaves the last one in place.
        if (pendingCreateSeq_ != error->inReplyTo)
            return;
        pendingCreateSeq_.reset();
        createError_ = *error;
    }
}

std::optional<std::string> NewWorkspaceViewModel::canonicalRoot() const {
    const std::optional<std::string>& selected = selectedPath_.value();
    if (!selected)
        return std::nullopt;
    const std::string* longest = nullptr;
    for (const std::string& root : roots_.value()) {
        // A root holds the folder only up to a separator: "/Users/me" holds "/Users/me/code", not
        // "/Users/meadow". The roots that qualify are all prefixes of one text, so bytes measure
        // them as well as characters.
        const bool holds =
            *selected == root || (selected->starts_with(root) && selected->size() > root.size() &&
                                  (*selected)[root.size()] == '/');
        if (holds && (!longest || root.size() > longest->size()))
            longest = &root;
    }
    return longest ? std::optional(*longest) : std::nullopt;
}

} // namespace velmor
