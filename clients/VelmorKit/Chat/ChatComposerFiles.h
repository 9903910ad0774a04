#pragma once

#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

/// The pane's workspace as a chat composer browses it for "@" references: the root it knows, and
/// the listing of one folder, asked of the host one request at a time. A newer request, a new root
/// or a disconnect forgets the one in flight, whose answer is then ignored; nothing is retried.
/// Main thread only.
class ChatComposerFiles {
public:
    ChatComposerFiles(std::string workspaceRoot, FrameSender send);
    ChatComposerFiles(const ChatComposerFiles&) = delete;
    ChatComposerFiles& operator=(const ChatComposerFiles&) = delete;

    /// Takes a new root and forgets the listing; false, changing nothing, when `workspaceRoot` is
    /// empty or the current one.
    bool learn(std::string_view workspaceRoot);
    /// Lists a folder of the workspace; an empty sub-path lists the root.
    void browse(std::string_view subPath);
    void receive(const DirListing& listing);
    /// True when the error answered the request in flight, whose folder then shows as refused.
    bool refuse(const ErrorFrame& error);
    /// Forgets the request in flight; the listing stays.
    void disconnect();

    const std::string& workspaceRoot() const { return workspaceRoot_.value(); }
    const std::vector<DirEntry>& entries() const { return entries_.value(); }
    /// The folder that `entries` lists, as the host named it; empty while a listing loads.
    const std::string& path() const { return path_.value(); }
    const std::optional<std::string>& refusedPath() const { return refusedPath_.value(); }
    const QProperty<std::vector<DirEntry>>& entriesProperty() const { return entries_; }

private:
    void forgetRequest();

    FrameSender send_;
    QProperty<std::string> workspaceRoot_;
    QProperty<std::vector<DirEntry>> entries_;
    QProperty<std::string> path_;
    QProperty<std::optional<std::string>> refusedPath_;
    std::optional<std::uint64_t> pendingSeq_;
    std::optional<std::string> pendingPath_;
    /// Advances with every request made or answered and every new root, so that a request being
    /// written can tell whether another has taken its place.
    std::uint64_t requests_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
