#include "VelmorKit/Hosts/HostDetailViewModel.h"
#include "VelmorKit/Hosts/TamloCard.h"

#include "MemoryHostStore.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"
#include "VelmorPlatform/Digest.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor::testing {
namespace {

struct Detail : ::testing::Test {
    MemoryStore store;
    ManualScheduler scheduler;
    HostDetailViewModel detail{paired(1).hostIdentityPublicKey, store, scheduler, [](Bytes) {}};

    void seed() {
        auto first = paired(1, "studio");
        first.machine = MachineFacts{.modelName = "Mac mini"};
        auto twin = paired(1, "twin");
        twin.machine = MachineFacts{.modelName = "other"};
        store.stored = {paired(2), first, twin};
    }
};

TEST_F(Detail, FillsFromSnapshotsAndTheStore) {
    seed();
    const std::tuple<std::optional<Host>, std::optional<std::string>, std::vector<std::string>>
        cases[] = {
            {std::nullopt, std::nullopt, {}},
            {Host{.roots = {"/home/u"}}, std::nullopt, {"/home/u"}},
            {Host{.peer = Peer{.appVersion = "2.0.1"}, .roots = {"/r"}}, "2.0.1", {"/r"}},
        };
    for (const auto& [host, version, roots] : cases) {
        detail.apply(CatalogSnapshot{.host = host, .tamloStale = true, .engines = {Engine{}}});
        EXPECT_EQ(detail.duvidudVersion.value(), version);
        EXPECT_EQ(detail.roots.value(), roots);
        EXPECT_TRUE(detail.tamloStale.value());
        EXPECT_EQ(detail.engines.value().size(), 1u);
    }
    EXPECT_EQ(detail.hero.value(),
              (HostDetailViewModel::HeroFacts{MachineFacts{.modelName = "Mac mini"}, Bytes{0x89}}));

    store.failingLoads = 1;
    detail.refreshHero();
    EXPECT_FALSE(detail.hero.value());
}

TEST_F(Detail, ForgettingRemovesTheHostAndIgnoresLaterSnapshots) {
    seed();
    detail.maintenance.arm(HostMaintenanceViewModel::TamloUpdateProposal{});
    detail.apply(CatalogSnapshot{.snapshotSeq = 1, .host = Host{.roots = {"/r"}}});
    detail.forgetHost();
    EXPECT_EQ(store.stored, std::vector{paired(2)}) << "both records of the key go";
    EXPECT_FALSE(detail.maintenance.armed.value());
    EXPECT_TRUE(detail.roots.value().empty());
    EXPECT_FALSE(detail.hero.value());

    detail.apply(CatalogSnapshot{.snapshotSeq = 2, .host = Host{.roots = {"/r"}}});
    EXPECT_TRUE(detail.roots.value().empty());
    detail.forgetHost();
    EXPECT_EQ(store.saves, 2);
    EXPECT_EQ(store.stored, std::vector{paired(2)});
}

TEST_F(Detail, BindsTheSenderAndKeepsAnEarlierVerdict) {
    const ProtocolCompatibility tooOld{.kind = ProtocolCompatibilityKind::daemonTooOld,
                                       .maintenanceUpdateSupported = true};
    int sent = 0;
    detail.bindMaintenanceSender([](FrameBody) { return std::optional<std::uint64_t>(); }, tooOld);
    detail.bindMaintenanceSender(
        [&](FrameBody) {
            ++sent;
            return std::optional<std::uint64_t>(3);
        },
        std::nullopt);
    EXPECT_EQ(detail.maintenance.compatibility.value(), tooOld);
    detail.maintenance.arm(HostMaintenanceViewModel::DaemonUpdateProposal{});
    detail.maintenance.confirm();
    EXPECT_EQ(sent, 1);
}

TEST(HostDetail, ReadsTheFilesOfEachSnapshotWithoutWritingThem) {
    // The detail reloads the stored host on every catalog, and a host may send many.
    TemporaryFolder folder;
    TemporaryFolder group;
    PairedHostFileStore store{folder.path("Velmor"), PairedHostnameProjection(group.path())};
    const Bytes png = toBytes("the host's picture");
    PairedHost studio = paired(1, "studio");
    studio.machine = MachineFacts{.modelName = "Mac mini", .imageSha256 = sha256(png)};
    ASSERT_TRUE(store.save({studio}));
    ASSERT_TRUE(store.storePicture(png, sha256(png), studio.hostFingerprint));
    // A second name holds the file as written: a file written again takes the name from it.
    const std::string projection = group.path(PairedHostnameProjection::fileName);
    const std::string held = group.path("held");
    ASSERT_EQ(::link(projection.c_str(), held.c_str()), 0);
    const auto links = [&] {
        struct stat status {};
        return ::stat(held.c_str(), &status) == 0 ? status.st_nlink : 0;
    };

    ManualScheduler scheduler;
    HostDetailViewModel detail{studio.hostIdentityPublicKey, store, scheduler, [](Bytes) {}};
    for (int each = 0; each < 20; ++each) {
        const CatalogSnapshot sent{.snapshotSeq = static_cast<std::uint64_t>(each + 1)};
        detail.apply(std::get<CatalogEvent>(decodeFrame(encodeFrame({1, CatalogEvent{sent}})).body)
                         .snapshot.value());
    }
    EXPECT_EQ(detail.hero.value(), (HostDetailViewModel::HeroFacts{*studio.machine, png}));
    EXPECT_EQ(links(), 2u) << "the hostname list stands as it was";
}

TEST(HostDetail, LabelsAProfileFromTheHostsHome) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/u/.claude", "/home/u/.velmor/inbox/", "~/.claude"},
        {"/home/u", "/home/u/.velmor/inbox", "~"},
        {"/home/user/.claude", "/home/u/.velmor/inbox", "/home/user/.claude"},
        {"/home/u/.claude", "/home/u/inbox", "/home/u/.claude"},
        {"/home/u/.claude", "", "/home/u/.claude"},
    };
    for (const auto& [path, root, label] : cases)
        EXPECT_EQ(HostDetailViewModel::boardProfileLabel(path, root), label) << path << " " << root;
}

TEST(TamloCard, DerivesFromTheStateValueAlone) {
    using Value = TamloStateValue;
    const std::tuple<std::optional<TamloState>, TamloCard::BoardCopy> cases[] = {
        {std::nullopt, {}},
        {TamloState{.installedVersion = "1.0"}, {}},
        {TamloState{.state = Value::Running{}}, {}},
        {TamloState{.state = Value::Missing{{"apt install tamlo"}}},
         {.title = "No Tamlo on this host",
          .subtitle = "install it to start using Velmor here",
          .installCommand = "apt install tamlo"}},
        {TamloState{.state = Value::BelowFloor{{"0.3.1", "0.4.0", "upgrade tamlo"}}},
         {.title = "Tamlo 0.3.1 is below the floor 0.4.0",
          .subtitle = "upgrade to continue using Velmor here",
          .installCommand = "upgrade tamlo",
          .statusChip = "outdated",
          .showsRefresh = true}},
        {TamloState{.state = Value::Unreachable{{42}}},
         {.statusChip = "stale", .lastSeenUnixMs = 42}},
    };
    for (const auto& [state, copy] : cases)
        EXPECT_EQ(TamloCard::derive(state).boardCopy(), copy);
}

} // namespace
} // namespace velmor::testing
