#include "VelmorKit/Hosts/HostsViewModel.h"
#include "VelmorKit/Hosts/Wording.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"

#include "MemoryHostStore.h"
#include "VelmorPlatform/Files.h"
#include "support/Bidi.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

struct Hosts : ::testing::Test {
    MemoryStore store;
    Date now = dateFromUnixSeconds(1'800'000'000);
    std::optional<HostsViewModel> model;

    HostsViewModel& make() {
        return model.emplace(store, [this] { return now; });
    }
    const HostsRow& row(std::size_t index = 0) const { return model->rows.value().at(index); }
};

TEST_F(Hosts, AddsOnceAndStartsFromTheStore) {
    auto& hosts = make();
    EXPECT_FALSE(hosts.hasCompletedPairing.value());
    hosts.add(paired(1));
    hosts.add(paired(1, "again"));
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(store.completions, 1);
    EXPECT_EQ(store.stored, std::vector{paired(1)});
    EXPECT_TRUE(hosts.hasCompletedPairing.value());

    // A store with hosts but no completion mark is marked at start.
    store.completions = 0;
    auto& restarted = make();
    EXPECT_TRUE(restarted.hasCompletedPairing.value());
    EXPECT_EQ(store.completions, 1);
    EXPECT_EQ(row().displayName(), "FP-1");
    EXPECT_EQ(row().monoLine(), "FP-1");
    EXPECT_FALSE(row().title());
    EXPECT_FALSE(row().offersNickname());
}

TEST_F(Hosts, NicknamesAreTrimmedAndCut) {
    store.stored = {paired(1, "studio")};
    auto& hosts = make();
    const std::string seventy(70, 'n');
    // One character may carry any number of marks: a nickname is bounded in bytes as well, so
    // that it can't make the stored file too large to be read again.
    std::string heavy = "e";
    for (int mark = 0; mark < 2000; ++mark)
        heavy += "\u0301";
    const std::tuple<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"  desk\n", "desk"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {seventy, std::string(64, 'n')},
        {"e\u0301\u0301x", "e\u0301\u0301x"},
        {"desk" + heavy, "desk"},
        {heavy, std::nullopt},
    };
    for (const auto& [given, kept] : cases) {
        hosts.setNickname(given, paired(1).hostIdentityPublicKey);
        EXPECT_EQ(store.stored[0].nickname, kept);
        EXPECT_EQ(row().title(), kept.value_or("studio"));
    }
    hosts.setNickname("x", Bytes(33, 9));
    EXPECT_EQ(store.saves, 6)
        << "an unchanged nickname, or a key of no stored host, writes nothing";
}

TEST_F(Hosts, ReadsAPictureAgainOnlyWhenItsPeerComesAgain) {
    PairedHost studio = paired(1, "studio");
    const Bytes digest(32, 0x5A);
    studio.machine = MachineFacts{.modelName = "Mac mini", .imageSha256 = digest};
    store.stored = {studio, paired(2, "mini")};
    auto& hosts = make();
    const Bytes key = studio.hostIdentityPublicKey;
    EXPECT_EQ(store.pictureReads, 1) << "only a host with machine facts has a picture";
    EXPECT_EQ(row().picture, Bytes{0x89});

    for (int each = 0; each < 100; ++each) {
        hosts.apply(CatalogSnapshot{.sessions = std::vector<Session>(each % 3)}, key);
        hosts.updatePresence(each % 2 ? HostPresence::connected : HostPresence::connecting, key);
        hosts.updateConnection({HostPresence::connected, HostConnectionRoute::lan}, key);
    }
    EXPECT_EQ(store.pictureReads, 1);

    hosts.applyVerifiedPeer(
        Peer{.verifiedHostname = "studio", .machine = Machine{.imageSha256 = digest}}, key);
    EXPECT_EQ(store.pictureReads, 2) << "a new picture comes with its peer";
    EXPECT_EQ(row().picture, Bytes{0x89});
    hosts.remove(key);
    hosts.add(studio);
    EXPECT_EQ(store.pictureReads, 3);

    // Without a picture on offer, the link may delete the file at any time.
    hosts.applyVerifiedPeer(Peer{.verifiedHostname = "studio", .machine = Machine{}}, key);
    hosts.updatePresence(HostPresence::connected, key);
    EXPECT_EQ(store.pictureReads, 5);
}

TEST_F(Hosts, APictureIsHeldOnceAndSharedByEveryRowThatShowsIt) {
    PairedHost studio = paired(1, "studio");
    studio.machine = MachineFacts{.modelName = "Mac mini", .imageSha256 = Bytes(32, 0x5A)};
    store.stored = {studio, paired(2, "mini")};
    auto& hosts = make();
    const Bytes* held = row().picture->get();
    int told = 0;
    const auto watch = hosts.rows.addNotifier([&] { ++told; });

    const Bytes& other = paired(2).hostIdentityPublicKey;
    hosts.updatePresence(HostPresence::connected, other);
    hosts.updatePresence(HostPresence::connected, other);
    EXPECT_EQ(told, 1) << "a presence that stays tells no one";
    hosts.apply(CatalogSnapshot{.sessions = {{"s1", "main"}}}, studio.hostIdentityPublicKey);
    hosts.add(paired(3, "tower"));
    const auto read = hosts.rows.value();
    EXPECT_EQ(read[0].picture->get(), held) << "neither a change nor a read copies it";
    EXPECT_EQ(read[1].presence, HostPresence::connected);
    EXPECT_EQ(read[0].chips().size(), 2u);
    EXPECT_EQ(store.pictureReads, 1);

    // Each host's row as a list made from scratch shows it.
    HostsViewModel again(store, [this] { return now; });
    again.updatePresence(HostPresence::connected, other);
    again.apply(CatalogSnapshot{.sessions = {{"s1", "main"}}}, studio.hostIdentityPublicKey);
    EXPECT_EQ(again.rows.value(), read);
}

TEST_F(Hosts, PresenceKeepsTheFirstOfflineTimeAndTheRouteWhileTrying) {
    store.stored = {paired(1, "studio")};
    auto& hosts = make();
    const Bytes key = paired(1).hostIdentityPublicKey;
    const auto status = [&] { return row().connection; };

    hosts.updateConnection({HostPresence::connecting, HostConnectionRoute::lan}, key);
    hosts.updatePresence(HostPresence::unreachable, key);
    EXPECT_EQ(status(), HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::lan));
    const Date first = now;
    now += Seconds(7260);
    hosts.updatePresence(HostPresence::connecting, key);
    hosts.updatePresence(HostPresence::unreachable, key);
    EXPECT_EQ(row().offlineSince, first);
    EXPECT_EQ(row().offlineBadge(now), "host offline · 2h 1m");
    EXPECT_FALSE(row().offlineCopy()) << "no notice without a snapshot";

    hosts.updateConnection({HostPresence::connected, HostConnectionRoute::relay}, key);
    hosts.updatePresence(HostPresence::connecting, key);
    EXPECT_EQ(status(), HostConnectionStatus(HostPresence::connecting, HostConnectionRoute::relay));
    hosts.updateConnection({HostPresence::connected, HostConnectionRoute::relay}, key);
    hosts.updatePresence(HostPresence::unreachable, key);
    hosts.updatePresence(HostPresence::connecting, key);
    EXPECT_EQ(status(), HostConnectionStatus(HostPresence::connecting, std::nullopt));
    hosts.updatePresence(HostPresence::connected, key);
    EXPECT_FALSE(row().offlineBadge(now));

    // What is said of an unknown host waits for it; a status does not.
    const Bytes later = paired(2).hostIdentityPublicKey;
    hosts.updatePresence(HostPresence::connected, later);
    hosts.updateConnection({HostPresence::connected, HostConnectionRoute::lan}, later);
    hosts.add(paired(2, "mini"));
    EXPECT_EQ(row(1).connection, HostConnectionStatus(HostPresence::connected, std::nullopt));
    EXPECT_EQ(hosts.subtitle(), "2 paired · 2 connected");
}

TEST(HostsRow, KeepsTwoRightToLeftNamesOnTheirSidesOfTheSeparator) {
    HostsRow row;
    row.verifiedHostname = "\u05D0";
    row.operatingSystem = "\u05D1";
    EXPECT_TRUE(readsLeftToRight(row.monoLine(), " \u00B7 ")) << row.monoLine();
    const std::string joined = HostsWording::joinedNonEmpty({"\u05D0", "", "\u05D1"}, " \u00B7 ");
    EXPECT_TRUE(readsLeftToRight(joined, " \u00B7 ")) << joined;
}

TEST_F(Hosts, SnapshotsAndPeersFillTheRow) {
    store.stored = {paired(1, "studio")};
    auto& hosts = make();
    const Bytes key = paired(1).hostIdentityPublicKey;
    const Session one{"s1", "main"};
    const Session two{"s2", "work"};
    const Workspace app{"w1", "s1", "/src", "app"};
    struct Case {
        std::optional<Host> host;
        std::vector<Session> sessions;
        std::vector<Workspace> workspaces;
        std::vector<std::string> chips;
    };
    const Case cases[] = {
        {Host{}, {one}, {}, {"1 session", "0 workspaces"}},
        {Host{.peer = Peer{.operatingSystem = "Linux", .appVersion = ""}},
         {one},
         {app},
         {"1 session", "1 workspace"}},
        {Host{.peer = Peer{.appVersion = "1.2.0"}},
         {one, two},
         {},
         {"2 sessions", "0 workspaces", "duvidud 1.2.0"}},
        // What a host lists twice counts once, as the workspace tree shows it once.
        {Host{}, {one, one, two, one}, {app, app}, {"2 sessions", "1 workspace"}},
    };
    for (const auto& [host, sessions, workspaces, chips] : cases) {
        hosts.apply(CatalogSnapshot{.host = host, .sessions = sessions, .workspaces = workspaces},
                    key);
        std::vector<std::string> texts;
        for (const auto& chip : row().chips())
            texts.push_back(chip.text);
        EXPECT_EQ(texts, chips);
    }
    EXPECT_EQ(row().monoLine(), "studio · Linux");

    Machine machine{.modelName = "Mac mini", .kind = MachineKind::laptop};
    hosts.applyVerifiedPeer(Peer{.verifiedHostname = "renamed", .machine = machine}, key);
    EXPECT_EQ(row().verifiedHostname, "renamed");
    EXPECT_EQ(row().tileGlyph(), "laptopcomputer");
    EXPECT_EQ(row().picture, Bytes{0x89});
    hosts.applyVerifiedPeer(Peer{.verifiedHostname = "again"}, key);
    EXPECT_EQ(row().machine, MachineFacts::from(machine)) << "facts stay without new ones";
    hosts.applyVerifiedPeer(Peer{.operatingSystem = "ignored"}, key);
    EXPECT_EQ(row().verifiedHostname, "again");

    hosts.updatePresence(HostPresence::unreachable, key);
    EXPECT_EQ(row().offlineCopy(), HostsRow::offlineNotice);
    hosts.remove(key);
    EXPECT_TRUE(hosts.rows.value().empty());
    hosts.add(paired(1, "studio"));
    EXPECT_EQ(row().presence, HostPresence::unknown) << "a removed host's entries are gone";
    EXPECT_FALSE(row().snapshot);
    EXPECT_TRUE(hosts.hasCompletedPairing.value());
}

TEST_F(Hosts, OffersANicknameOnceAnInstallation) {
    store.stored = {paired(1), paired(2, "studio"), paired(3, "mini")};
    store.failsMarker = true;
    LogCapture log;
    auto& hosts = make();
    EXPECT_EQ(hosts.nicknameOfferHost()->verifiedHostname, "studio");
    hosts.noteNicknameOffered();
    EXPECT_TRUE(log.contains("nickname_offer_marker_write_failed error_domain=test error_code=5"));
    hosts.setNickname("desk", paired(2).hostIdentityPublicKey);
    EXPECT_FALSE(hosts.nicknameOfferHost()) << "the offer ends once the host has a name";
    hosts.dismissNicknameOffer();
    hosts.noteNicknameOffered();
    EXPECT_FALSE(hosts.nicknameOfferHost());

    // The marker wasn't written, so a restart offers again; once written, never.
    EXPECT_EQ(make().nicknameOfferHost()->verifiedHostname, "mini");
    store.failsMarker = false;
    model->noteNicknameOffered();
    model->dismissNicknameOffer();
    EXPECT_FALSE(make().nicknameOfferHost());
}

TEST_F(Hosts, WhatShowsTheOfferFollowsItAsItIsMadeAndDismissed) {
    store.stored = {paired(2, "studio")};
    auto& hosts = make();
    QProperty<std::optional<std::string>> shown;
    shown.setBinding([&] {
        const auto offered = hosts.nicknameOfferHost();
        return offered ? std::optional(offered->verifiedHostname) : std::nullopt;
    });
    hosts.noteNicknameOffered();
    EXPECT_EQ(shown.value(), "studio");
    hosts.dismissNicknameOffer();
    EXPECT_EQ(shown.value(), std::nullopt);
}

TEST_F(Hosts, WhatReadsTheHostsIsToldOfTheirChanges) {
    auto& hosts = make();
    QProperty<std::size_t> count;
    count.setBinding([&] { return hosts.pairedHosts().size(); });
    QProperty<std::optional<std::string>> nickname;
    nickname.setBinding([&] {
        const auto& all = hosts.pairedHosts();
        return all.empty() ? std::nullopt : all[0].nickname;
    });
    hosts.add(paired(1, "studio"));
    EXPECT_EQ(count.value(), 1u);
    hosts.setNickname("desk", paired(1).hostIdentityPublicKey);
    EXPECT_EQ(nickname.value(), "desk");
    hosts.remove(paired(1).hostIdentityPublicKey);
    EXPECT_EQ(count.value(), 0u);
}

TEST_F(Hosts, ASaveAfterAFailedLoadMergesWithTheStoredHosts) {
    store.stored = {paired(1, "studio"), paired(2, "mini")};
    store.failingLoads = 1;
    auto& hosts = make();
    EXPECT_TRUE(hosts.rows.value().empty());

    hosts.add(paired(3));
    hosts.remove(paired(3).hostIdentityPublicKey);
    EXPECT_EQ(store.stored, (std::vector{paired(1, "studio"), paired(2, "mini")}));
    EXPECT_EQ(hosts.rows.value().size(), 2u);
}

TEST_F(Hosts, AFileThatStaysUnreadableIsSetAsideBeforeItIsWritten) {
    TemporaryFolder folder;
    PairedHostFileStore files(folder.path("Velmor"), PairedHostnameProjection(std::nullopt));
    const std::string path = folder.path("Velmor/paired-hosts.json");
    ASSERT_TRUE(Files::createFolders(folder.path("Velmor")));
    ASSERT_TRUE(Files::writeAtomically(path, "[{\"broken\""));

    // Without a way to set it aside, the file is never written over.
    HostsViewModel keeping(files, [this] { return now; });
    keeping.add(paired(1));
    EXPECT_EQ(Files::read(path, SIZE_MAX).value(), "[{\"broken\"");

    HostsViewModel hosts(
        files, [this] { return now; }, HostsViewModel::renamingAside(path, [this] { return now; }));
    hosts.add(paired(2));
    EXPECT_EQ(Files::read(path + ".unreadable-1800000000000", SIZE_MAX).value(), "[{\"broken\"");
    EXPECT_EQ(files.load().value(), std::vector{paired(2)});
}

TEST_F(Hosts, TwoCopiesOnOneFolderKeepEachOthersChangesAndShowTheStoredList) {
    const Bytes first = paired(1).hostIdentityPublicKey;
    const std::pair<std::string_view, std::function<void(HostsViewModel&)>> changes[] = {
        {"pairs another host", [](HostsViewModel& hosts) { hosts.add(paired(3)); }},
        {"names a host", [&](HostsViewModel& hosts) { hosts.setNickname("desk", first); }},
        {"forgets a host", [&](HostsViewModel& hosts) { hosts.remove(first); }},
        {"hears a host's new name",
         [&](HostsViewModel& hosts) {
             hosts.applyVerifiedPeer(Peer{.verifiedHostname = "renamed"}, first);
         }},
    };
    for (const auto& [name, change] : changes) {
        const TemporaryFolder folder;
        PairedHostFileStore files(folder.path("Velmor"), PairedHostnameProjection(std::nullopt));
        PairedHostFileStore otherFiles(folder.path("Velmor"),
                                       PairedHostnameProjection(std::nullopt));
        ASSERT_TRUE(files.save({paired(1, "studio")}));
        HostsViewModel one(files, [this] { return now; });
        HostsViewModel other(otherFiles, [this] { return now; });

        other.add(paired(2));
        change(one);
        const std::vector<PairedHost> stored = files.load().value();
        EXPECT_NE(std::ranges::find(stored, paired(2)), stored.end()) << name;
        EXPECT_EQ(one.pairedHosts(), stored) << name;

        // The other copy learns of the change with its own next one.
        other.setNickname("mini", paired(2).hostIdentityPublicKey);
        EXPECT_EQ(other.pairedHosts(), files.load().value()) << name;
        EXPECT_EQ(other.rows.value().size(), stored.size()) << name;
    }
}

TEST_F(Hosts, AHostPairedAgainAfterAnotherCopyForgotItIsStoredAgain) {
    const TemporaryFolder folder;
    PairedHostFileStore files(folder.path("Velmor"), PairedHostnameProjection(std::nullopt));
    PairedHostFileStore otherFiles(folder.path("Velmor"), PairedHostnameProjection(std::nullopt));
    ASSERT_TRUE(files.save({paired(1)}));
    HostsViewModel one(files, [this] { return now; });
    HostsViewModel other(otherFiles, [this] { return now; });

    other.remove(paired(1).hostIdentityPublicKey);
    one.add(paired(1));
    EXPECT_EQ(files.load().value(), std::vector{paired(1)});
    EXPECT_EQ(one.pairedHosts(), std::vector{paired(1)});
}

} // namespace
} // namespace velmor::testing
