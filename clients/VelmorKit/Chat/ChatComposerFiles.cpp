#include "VelmorKit/Chat/ChatComposerFiles.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {

ChatComposerFiles::ChatComposerFiles(std::string workspaceRoot, FrameSender send)
    : send_(requireSender(std::move(send))), workspaceRoot_(std::move(workspaceRoot)) {}

void ChatComposerFiles::forgetRequest() {
    ++requests_;
    pendingSeq_.reset();
    pendingPath_.reset();
}

bool ChatComposerFiles::learn(std::string_view workspaceRoot) {
    if (workspaceRoot.empty() || workspaceRoot == workspaceRoot_.value())
        return false;
    workspaceRoot_ = std::string(workspaceRoot);
    forgetRequest();
    refusedPath_ = std::nullopt;
    entries_ = std::vector<DirEntry>();
    path_ = std::string();
    return true;
}

void ChatComposerFiles::browse(std::string_view subPath) {
    const std::string& root = workspaceRoot_.value();
    if (root.empty())
        return;
    // Joined as they stand: the host resolves the path and names what it listed.
    const std::string path = subPath.empty() ? root : root + "/" + std::string(subPath);
    // The sender, or an observer of the listing, may free the composer that holds this: observers
    // hear of the changes once it is done with them.
    const UpdateGroup group;
    const auto alive = lifetime_.watch();
    path_ = std::string();
    refusedPath_ = std::nullopt;
    forgetRequest();
    const std::uint64_t request = requests_;
    pendingPath_ = path;
    const auto sequence = send_(FrameBody(BrowseDir{path}));
    // A newer request or a new root while this one was written, as the link's observers may make,
    // owns what is shown.
    if (!alive || request != requests_)
        return;
    if (!sequence) {
        pendingPath_.reset();
        path_ = path;
        refusedPath_ = path;
    } else if (pendingPath_) {
        // Unless a disconnect meanwhile forgot it, the request is in flight.
        pendingSeq_ = sequence;
    }
}

void ChatComposerFiles::receive(const DirListing& listing) {
    if (!pendingSeq_ || *pendingSeq_ != listing.inReplyTo)
        return;
    forgetRequest();
    refusedPath_ = std::nullopt;
    entries_ = firstOfEach(listing.entries, &DirEntry::name);
    path_ = listing.path;
}

bool ChatComposerFiles::refuse(const ErrorFrame& error) {
    if (!pendingSeq_ || *pendingSeq_ != error.inReplyTo)
        return false;
    const std::string path = pendingPath_.value_or(std::string());
    forgetRequest();
    entries_ = std::vector<DirEntry>();
    path_ = path;
    refusedPath_ = path;
    return true;
}

void ChatComposerFiles::disconnect() {
    // The shown folder stays. A request being written meanwhile is forgotten as well, and shows
    // as refused only when it isn't written.
    pendingSeq_.reset();
    pendingPath_.reset();
}

} // namespace velmor
