#include "VelmorKit/Agents/RepoDiffViewModel.h"

#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {

RepoDiffViewModel::RepoDiffViewModel(FrameSender send) : send_(requireSender(std::move(send))) {}

void RepoDiffViewModel::loadDiff(const std::string& workspaceId) {
    {
        const UpdateGroup group;
        workspaceId_ = workspaceId;
        files_ = std::vector<RepoDiffFileRow>();
        filesOmitted_ = 0;
        selectedPath_ = std::nullopt;
        pendingSeq_.reset();
        isLoading_ = false;
    }
    const auto watch = lifetime_.watch();
    const std::uint64_t request = ++requests_;
    // An empty path asks for every file.
    const auto sequence = send_(RepoDiff{.workspaceId = workspaceId, .path = {}});
    // A request made while this one was written, as the link's observers may, is the latest.
    if (!watch || !sequence || request != requests_)
        return;
    pendingSeq_ = *sequence;
    isLoading_ = true;
}

void RepoDiffViewModel::receive(const WireFrame& frame) {
    const auto* reply = std::get_if<RepoDiffReply>(&frame.body);
    if (!reply || pendingSeq_ != reply->inReplyTo || reply->workspaceId != workspaceId_.value())
        return;
    const UpdateGroup group;
    pendingSeq_.reset();
    isLoading_ = false;
    files_ = firstOfEach(reply->files, &RepoDiffFileRow::path);
    filesOmitted_ = reply->filesOmitted;
    const auto& files = files_.value();
    const std::optional<std::string>& selected = selectedPath_.value();
    if (!selected || std::ranges::find(files, *selected, &RepoDiffFileRow::path) == files.end())
        selectedPath_ = files.empty() ? std::nullopt : std::optional(files.front().path);
}

void RepoDiffViewModel::select(const std::string& path) {
    const auto& files = files_.value();
    if (std::ranges::find(files, path, &RepoDiffFileRow::path) != files.end())
        selectedPath_ = path;
}

std::optional<RepoDiffFileRow> RepoDiffViewModel::selectedFile() const {
    const std::optional<std::string>& selected = selectedPath_.value();
    if (!selected)
        return std::nullopt;
    const auto& files = files_.value();
    const auto found = std::ranges::find(files, *selected, &RepoDiffFileRow::path);
    return found == files.end() ? std::nullopt : std::optional(*found);
}

} // namespace velmor
