#include "VelmorKit/Hosts/CatalogStore.h"

#include <gtest/gtest.h>

#include <set>

namespace velmor::testing {
namespace {

/// Which of the store's properties told their observers, and what the store held then.
class Notified {
public:
    explicit Notified(CatalogStore& store) : store_(store) {
        watch(store.snapshotSeq, "snapshotSeq");
        watch(store.host, "host");
        watch(store.tamlo, "tamlo");
        watch(store.tamloStale, "tamloStale");
        watch(store.engines, "engines");
        watch(store.sessions, "sessions");
        watch(store.workspaces, "workspaces");
        watch(store.tabs, "tabs");
        watch(store.panes, "panes");
        watch(store.attention, "attention");
    }

    std::set<std::string> take() { return std::exchange(names_, {}); }

    /// The panes and the sequence number that an observer of either saw together.
    std::vector<std::pair<std::optional<std::uint64_t>, std::size_t>> seen;

private:
    template <class T>
    void watch(QProperty<T>& property, std::string name) {
        notifiers_.push_back(property.addNotifier([this, name] {
            names_.insert(name);
            seen.emplace_back(store_.snapshotSeq.value(), store_.panes.value().size());
        }));
    }

    CatalogStore& store_;
    std::set<std::string> names_;
    std::vector<QPropertyNotifier> notifiers_;
};

CatalogSnapshot snapshot(std::uint64_t seq) {
    return {.snapshotSeq = seq,
            .host = Host{.peer = Peer{.verifiedHostname = "studio"}},
            .tamlo = TamloState{.installedVersion = "1.4.0"},
            .sessions = {{"s1", "main"}},
            .panes = {{.paneId = "p1", .tabId = "t1", .epoch = 1}}};
}

TEST(CatalogStore, WakesOnlyTheReadersOfWhatChanged) {
    CatalogStore store;
    Notified notified(store);
    const auto first = snapshot(0);
    const auto onlyPanes = [&] {
        auto next = first;
        next.panes.push_back({.paneId = "p2", .tabId = "t1", .epoch = 1});
        return next;
    }();
    const auto onlyStale = [&] {
        auto next = first;
        next.snapshotSeq = 3;
        next.tamloStale = true;
        return next;
    }();
    const auto noHost = [&] {
        auto next = onlyStale;
        next.host.reset();
        return next;
    }();

    const std::pair<CatalogSnapshot, std::set<std::string>> steps[] = {
        {first, {"snapshotSeq", "host", "tamlo", "sessions", "panes"}},
        {first, {}},
        {onlyPanes, {"panes"}},
        {onlyStale, {"snapshotSeq", "tamloStale", "panes"}},
        {noHost, {"host"}},
        {noHost, {}},
        // A lower number still replaces everything.
        {first, {"snapshotSeq", "host", "tamloStale"}},
    };
    for (const auto& [applied, expected] : steps) {
        store.apply(applied);
        EXPECT_EQ(notified.take(), expected) << applied.snapshotSeq;
        EXPECT_EQ(store.snapshotSeq.value(), applied.snapshotSeq);
        EXPECT_EQ(store.host.value(), applied.host);
        EXPECT_EQ(store.panes.value(), applied.panes);
    }
}

TEST(CatalogStore, IsNeverSeenHalfApplied) {
    CatalogStore store;
    Notified notified(store);
    auto next = snapshot(1);
    store.apply(next);
    next.snapshotSeq = 2;
    next.panes.clear();
    store.apply(next);
    for (const auto& [seq, panes] : notified.seen)
        EXPECT_EQ(panes, *seq == 1 ? 1u : 0u) << *seq;
}

TEST(CatalogStore, ClearsBackToNoSnapshot) {
    CatalogStore store;
    Notified notified(store);
    store.clear();
    EXPECT_TRUE(notified.take().empty());

    CatalogSnapshot empty;
    store.apply(empty);
    EXPECT_EQ(notified.take(), std::set<std::string>{"snapshotSeq"});

    store.apply(snapshot(4));
    notified.take();
    store.clear();
    EXPECT_EQ(notified.take(),
              (std::set<std::string>{"snapshotSeq", "host", "tamlo", "sessions", "panes"}));
    EXPECT_FALSE(store.snapshotSeq.value());
}

} // namespace
} // namespace velmor::testing
