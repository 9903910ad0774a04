#pragma once

#include "VelmorCoreFFI/Records.h"

#include <QProperty>

#include <optional>
#include <vector>

namespace velmor {

/// The latest catalog of one host, a field at a time, so that a view redraws only when a field it
/// reads has changed. Each snapshot replaces the state whole: the store keeps no history, merges
/// nothing and doesn't compare sequence numbers, so the last snapshot applied wins.
/// Main thread only.
class CatalogStore {
public:
    /// Copies the snapshot's fields. Observers see all the changes of one call at once, and only
    /// those of a field whose value differs.
    void apply(const CatalogSnapshot& snapshot);

    /// Back to the state before any snapshot, notified as `apply` is.
    void clear();

    /// Absent until the first snapshot, so that one numbered 0 can be told from none.
    QProperty<std::optional<std::uint64_t>> snapshotSeq;
    QProperty<std::optional<Host>> host;
    QProperty<std::optional<TamloState>> tamlo;
    QProperty<bool> tamloStale{false};
    QProperty<std::vector<Engine>> engines;
    QProperty<std::vector<Session>> sessions;
    QProperty<std::vector<Workspace>> workspaces;
    QProperty<std::vector<Tab>> tabs;
    QProperty<std::vector<Pane>> panes;
    QProperty<std::vector<Attention>> attention;
};

} // namespace velmor
