#include "VelmorKit/Chat/ChatComposer.h"

#include "VelmorKit/Chat/HarnessCompletion.h"
#include "VelmorKit/Chat/VelmorFilesSheet.h"

namespace velmor {

void ChatComposer::learn(std::string_view workspaceRoot) {
    if (workspaceRoot.empty() || workspaceRoot == workspaceRoot_.value())
        return;
    workspaceRoot_ = std::string(workspaceRoot);
    pendingBrowseSeq_.reset();
    pendingBrowsePath_.reset();
    refusedPath_ = std::nullopt;
    atEntries_ = std::vector<DirEntry>();
    atPath_ = std::string();
    if (onWorkspaceRootChange)
        onWorkspaceRootChange();
}

void ChatComposer::browseAtFiles(std::string_view subPath) {
    const std::string& root = workspaceRoot_.value();
    if (root.empty())
        return;
    // Joined as they stand: the host resolves the path and names what it listed.
    const std::string path = subPath.empty() ? root : root + "/" + std::string(subPath);
    atPath_ = std::string();
    refusedPath_ = std::nullopt;
    pendingBrowsePath_ = path;
    pendingBrowseSeq_ = send_(FrameBody(BrowseDir{path}));
    if (!pendingBrowseSeq_) {
        pendingBrowsePath_.reset();
        atPath_ = path;
        refusedPath_ = path;
    }
}

void ChatComposer::receiveListing(const DirListing& listing) {
    if (!pendingBrowseSeq_ || *pendingBrowseSeq_ != listing.inReplyTo)
        return;
    pendingBrowseSeq_.reset();
    pendingBrowsePath_.reset();
    refusedPath_ = std::nullopt;
    atEntries_ = listing.entries;
    atPath_ = listing.path;
}

void ChatComposer::insertAtFiles(const std::vector<std::string>& paths) {
    setDraft(VelmorFilesSheet::draft(draft_.value(), paths));
}

void ChatComposer::insertAtFile(const DirEntry& entry) {
    insertAtFiles({entry.name});
}

void ChatComposer::insertToken(std::string_view token) {
    setDraft(token.empty() ? draft_.value() : VelmorFilesSheet::appending(token, draft_.value()));
}

void ChatComposer::insertHarnessToken(std::string_view token, HarnessPlacement placement) {
    auto result =
        HarnessCompletion::inserting(token, draft_.value(), draftCaretUTF16_.value(), placement);
    setDraft(std::move(result.draft));
    draftCaretUTF16_ = result.caretUTF16;
    caretRequest_ = result.caretUTF16;
}

std::vector<std::string> ChatComposer::slashCommands() const {
    std::vector<std::string> tokens;
    for (const HarnessEntry& entry : harness_.entries())
        if (entry.kind == HarnessEntryKind::command)
            tokens.push_back(entry.token);
    return tokens;
}

} // namespace velmor
