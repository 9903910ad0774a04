// The background parse of the transcript's long markdown.

#include "VelmorKit/Chat/ChatViewModel.h"

#include "VelmorPlatform/UpdateGroup.h"

#include <limits>

namespace velmor {

void ChatViewModel::parseLargeMarkdown() {
    // A running parse starts the next one itself when it has written back.
    if (markdownTask_.isPending() || pendingMarkdown_.empty())
        return;
    std::vector<Row> batch;
    batch.reserve(pendingMarkdown_.size());
    for (auto& [id, row] : pendingMarkdown_)
        batch.push_back(std::move(row));
    pendingMarkdown_.clear();

    auto stop = std::make_shared<std::atomic<bool>>(false);
    markdownStop_ = stop;
    markdownTask_ = scheduler_.offload(
        [batch = std::move(batch), stop]() mutable {
            std::vector<Row> parsed;
            for (Row& row : batch) {
                if (stop->load(std::memory_order_relaxed))
                    break;
                row.parseMarkdown(std::numeric_limits<std::size_t>::max());
                parsed.push_back(std::move(row));
            }
            return parsed;
        },
        // The task is a member, so this never runs once the model is gone.
        [this, stop](std::vector<Row> parsed) {
            if (stop->load(std::memory_order_relaxed))
                return;
            markdownTask_ = Task();
            markdownStop_.reset();
            writeBack(std::move(parsed));
            parseLargeMarkdown();
        });
}

void ChatViewModel::writeBack(std::vector<Row> parsed) {
    bool changed = false;
    for (Row& row : parsed) {
        const auto known = rowIndices_.find(row.id);
        if (known == rowIndices_.end())
            continue;
        Row& shown = rows_[known->second];
        changed = true;
        if (shown.revision == row.revision) {
            shown = std::move(row);
            continue;
        }
        // A row revised meanwhile keeps its newer version, and takes over what was parsed of the
        // text that the revision left unchanged, so that it is not parsed again.
        shown.reuseMarkdown(&row);
        if (!shown.needsMarkdown())
            pendingMarkdown_.erase(shown.id);
        else if (pendingMarkdown_.contains(shown.id))
            pendingMarkdown_.insert_or_assign(shown.id, shown);
    }
    if (changed)
        rowsChanged();
}

void ChatViewModel::cancelMarkdown() {
    if (markdownStop_)
        markdownStop_->store(true, std::memory_order_relaxed);
    markdownStop_.reset();
    markdownTask_.cancel();
    pendingMarkdown_.clear();
}

} // namespace velmor
