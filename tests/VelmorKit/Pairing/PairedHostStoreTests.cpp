#include "VelmorKit/Pairing/DevicePairingIdentity.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"
#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Files.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace velmor {
namespace {

using Projection = PairedHostnameProjection;

PairedHost host(std::string fingerprint, std::string hostname = "studio") {
    return {.hostIdentityPublicKey = Bytes(33, 2),
            .hostFingerprint = std::move(fingerprint),
            .deviceId = Bytes(16, 9),
            .verifiedHostname = std::move(hostname)};
}

struct StoreFixture : ::testing::Test {
    std::string read(std::string_view name) {
        return Files::read(folder.path(name), SIZE_MAX).value();
    }

    testing::TemporaryFolder folder;
    testing::TemporaryFolder group;
    Projection projection{group.path()};
    PairedHostFileStore store{folder.path("Velmor"), projection};
};

TEST_F(StoreFixture, AFreshFolderHoldsNothingAndIsNotCreatedByReading) {
    EXPECT_EQ(store.load().value(), std::vector<PairedHost>{});
    EXPECT_FALSE(Files::exists(folder.path("Velmor")));
    EXPECT_FALSE(store.hasCompletedPairing().value());
    for (const auto marker : allPairedHostMarkers)
        EXPECT_FALSE(store.hasMarker(marker).value());
    // The empty projection is written, so every lookup is a firm "not paired".
    EXPECT_EQ(projection.pairing("aa"), Projection::Pairing(Projection::NotPaired{}));
}

TEST_F(StoreFixture, KeepsTheHostsInOrderWithTheirOptionalFacts) {
    PairedHost full = host("ffff", "mac-mini");
    full.nickname = "Desk";
    full.machine =
        MachineFacts{"Mac mini", "Mac14,3", "M2", "16 GB", HostKind::desktop, Bytes(32, 5)};
    const std::vector<PairedHost> hosts = {full, host("aaaa", "")};
    ASSERT_TRUE(store.save(hosts));
    EXPECT_EQ(store.load().value(), hosts);

    const std::string text = read("Velmor/paired-hosts.json");
    // The machine's keys are written in the order of its fields.
    EXPECT_THAT(text, ::testing::HasSubstr(R"("machine":{"modelName":"Mac mini",)"
                                           R"("modelIdentifier":"Mac14,3","chip":"M2",)"
                                           R"("memory":"16 GB","kind":"desktop","imageSha256":")"));
    const auto saved = nlohmann::json::parse(text);
    EXPECT_EQ(saved[0]["machine"]["kind"], "desktop");
    EXPECT_EQ(saved[0]["machine"]["imageSha256"], Base64::encode(Bytes(32, 5)));
    EXPECT_FALSE(saved[1].contains("nickname"));
    EXPECT_FALSE(saved[1].contains("machine"));
    struct stat status {};
    ASSERT_EQ(::stat(folder.path("Velmor/paired-hosts.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_EQ(projection.pairing("ffff"), Projection::Pairing(Projection::Paired{"mac-mini"}));
    EXPECT_EQ(projection.pairing("aaaa"), Projection::Pairing(Projection::Paired{}));
    EXPECT_EQ(projection.pairing("bbbb"), Projection::Pairing(Projection::NotPaired{}));
}

TEST_F(StoreFixture, RefusesAWholeFileForOneBadRecordAndLeavesItAlone) {
    ASSERT_TRUE(store.save({host("aaaa")}));
    auto records = nlohmann::json::parse(read("Velmor/paired-hosts.json"));
    records[0]["nickname"] = nullptr;
    records[0]["machine"] = nullptr;
    records[0]["later"] = 1;
    ASSERT_TRUE(Files::writeAtomically(folder.path("Velmor/paired-hosts.json"), records.dump()));
    EXPECT_EQ(store.load().value(), std::vector<PairedHost>{host("aaaa")});

    const nlohmann::json machine = {{"modelName", "m"}, {"modelIdentifier", "i"},
                                    {"chip", "c"},      {"memory", "8"},
                                    {"kind", "Laptop"}, {"imageSha256", ""}};
    auto badKind = records;
    badKind[0]["machine"] = machine;
    ASSERT_TRUE(Files::writeAtomically(folder.path("Velmor/paired-hosts.json"), badKind.dump()));
    EXPECT_FALSE(store.load());
    EXPECT_EQ(read("Velmor/paired-hosts.json"), badKind.dump());

    auto withoutKey = records;
    withoutKey[0].erase("deviceId");
    ASSERT_TRUE(Files::writeAtomically(folder.path("Velmor/paired-hosts.json"), withoutKey.dump()));
    EXPECT_FALSE(store.load());
}

TEST_F(StoreFixture, AMarkerIsSetOnlyByTheOneByte) {
    ASSERT_TRUE(store.setMarker(PairedHostMarker::nicknameOffered));
    ASSERT_TRUE(store.setMarker(PairedHostMarker::nicknameOffered));
    EXPECT_EQ(read("Velmor/nickname-offered"), "\x01");
    EXPECT_TRUE(store.hasMarker(PairedHostMarker::nicknameOffered).value());
    EXPECT_FALSE(store.hasMarker(PairedHostMarker::firstPaneAttached).value());

    for (const std::string content : {"1", "\x01\x01", ""}) {
        ASSERT_TRUE(Files::writeAtomically(folder.path("Velmor/pairing-completed"), content));
        EXPECT_FALSE(store.hasCompletedPairing().value());
    }
    ASSERT_TRUE(store.markPairingCompleted());
    EXPECT_TRUE(store.hasCompletedPairing().value());
}

TEST_F(StoreFixture, SavingWithoutAHostForgetsItsPicture) {
    const Bytes png(100, 7);
    ASSERT_TRUE(store.save({host("aaaa"), host("bbbb")}));
    ASSERT_TRUE(store.storePicture(png, sha256(png), "aaaa"));
    ASSERT_TRUE(store.storePicture(png, sha256(png), "bbbb"));
    EXPECT_FALSE(store.storePicture(png, Bytes(32, 0), "bbbb"));
    ASSERT_TRUE(store.save({host("bbbb")}));
    EXPECT_FALSE(store.picture("aaaa"));
    EXPECT_EQ(store.picture("bbbb"), png);
    EXPECT_EQ(projection.pairing("aaaa"), Projection::Pairing(Projection::NotPaired{}));
}

TEST_F(StoreFixture, AProjectionThatCannotBeWrittenIsRemoved) {
    testing::LogCapture log;
    ASSERT_TRUE(store.save({host("aaaa")}));
    // A folder in the place of the file can be neither replaced nor removed.
    ASSERT_TRUE(Files::remove(group.path(Projection::fileName)));
    ASSERT_TRUE(Files::createFolders(group.path(std::string(Projection::fileName) + "/inside")));
    ASSERT_TRUE(store.save({host("bbbb")}));
    EXPECT_EQ(log.count("paired_host_projection_republish_failed error_domain="), 1u);
    EXPECT_EQ(log.count("paired_host_projection_invalidate_failed"), 1u);

    // Without a group folder nothing is written and nothing logged.
    testing::LogCapture quiet;
    PairedHostFileStore withoutGroup(folder.path("Other"), Projection(std::nullopt));
    ASSERT_TRUE(withoutGroup.save({host("aaaa")}));
    ASSERT_TRUE(withoutGroup.load());
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(HostnameProjection, AnswersFromTheFileAlone) {
    testing::TemporaryFolder group;
    const Projection projection(group.path());
    const auto write = [&](std::string text) {
        ASSERT_TRUE(Files::writeAtomically(group.path(Projection::fileName), text));
    };
    EXPECT_EQ(projection.pairing("aa"), Projection::Pairing(Projection::Unknown{}));
    write(
        R"({"records":[{"hostID":"","verifiedHostname":"x"},)"
        R"({"hostID":"aa","verifiedHostname":"first"},{"hostID":"aa","verifiedHostname":"second"}]})");
    EXPECT_EQ(projection.pairing(""), Projection::Pairing(Projection::Unknown{}));
    EXPECT_EQ(projection.pairing("aa"), Projection::Pairing(Projection::Paired{"first"}));
    // The bare list of an older writer answers only for the hosts it names.
    write(R"([{"hostID":"aa","verifiedHostname":"bare"}])");
    EXPECT_EQ(projection.pairing("aa"), Projection::Pairing(Projection::Paired{"bare"}));
    EXPECT_EQ(projection.pairing("bb"), Projection::Pairing(Projection::Unknown{}));
    write("");
    EXPECT_EQ(projection.pairing("aa"), Projection::Pairing(Projection::Unknown{}));
    EXPECT_TRUE(projection.invalidate());
    EXPECT_FALSE(Files::exists(group.path(Projection::fileName)));

    const Projection nowhere(std::nullopt);
    EXPECT_TRUE(nowhere.republish({host("aa")}));
    EXPECT_TRUE(nowhere.invalidate());
    EXPECT_EQ(nowhere.pairing("aa"), Projection::Pairing(Projection::Unknown{}));
}

TEST(HostnameProjection, ShowsOnlyADisplayableName) {
    EXPECT_TRUE(Projection::displayable("studio.local"));
    EXPECT_TRUE(Projection::displayable(std::string(255, 'a')));
    for (const auto& name : std::vector<std::optional<std::string>>{
             std::nullopt, "", std::string(256, 'a'), "line\nfeed", "tab\there", "\xff",
             "side-box\u2028work-mac", "side-box\u2029work-mac"})
        EXPECT_FALSE(Projection::displayable(name));
}

TEST(MachineFactsCoding, RoundTripsEveryKind) {
    for (const auto kind :
         {HostKind::laptop, HostKind::desktop, HostKind::server, HostKind::unknown}) {
        const MachineFacts facts{"n", "i", "c", "m", kind, {}};
        EXPECT_EQ(MachineFacts::fromJson(facts.toJson()), facts);
    }
    auto json = MachineFacts{}.toJson();
    json.erase("imageSha256");
    EXPECT_FALSE(MachineFacts::fromJson(json));
    EXPECT_EQ(pairedHostMarkerFromRawValue("nickname-offered"), PairedHostMarker::nicknameOffered);
    EXPECT_FALSE(pairedHostMarkerFromRawValue("pairing-completed"));
    EXPECT_EQ(MachineFacts::from(Machine{.kind = MachineKind::unspecified}).kind,
              HostKind::unknown);
}

TEST(DevicePairingIdentity, KeepsBothFilesAndReplacesABadDeviceId) {
    testing::TemporaryFolder folder;
    const std::string directory = folder.path("identity/nested");
    const auto first = DevicePairingIdentity::loadOrCreate(directory);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->deviceId.size(), 16u);
    const auto again = DevicePairingIdentity::loadOrCreate(directory);
    EXPECT_EQ(again->deviceId, first->deviceId);
    EXPECT_EQ(again->identity.fingerprint(), first->identity.fingerprint());

    const std::string idPath = Files::join(directory, "device-id");
    for (const std::size_t length : {0, 15, 17}) {
        ASSERT_TRUE(Files::writeAtomically(idPath, std::string(length, 'x')));
        const auto replaced = DevicePairingIdentity::loadOrCreate(directory);
        EXPECT_EQ(replaced->deviceId.size(), 16u);
        EXPECT_EQ(Files::read(idPath, SIZE_MAX).value(), textOf(replaced->deviceId));
        EXPECT_EQ(replaced->identity.fingerprint(), first->identity.fingerprint());
    }
    ASSERT_TRUE(Files::remove(Files::join(directory, "device-identity")));
    const auto renewed = DevicePairingIdentity::loadOrCreate(directory);
    EXPECT_NE(renewed->identity.fingerprint(), first->identity.fingerprint());

    ASSERT_TRUE(Files::writeAtomically(folder.path("file"), "x"));
    EXPECT_FALSE(DevicePairingIdentity::loadOrCreate(folder.path("file/below")));
}

} // namespace
} // namespace velmor

namespace velmor {
namespace {

/// A store without files, which keeps the interface's defaults.
struct ListStore final : PairedHostStoring {
    SystemResult<std::vector<PairedHost>> load() override {
        if (broken)
            return std::unexpected(SystemError{.domain = "test", .code = 5});
        return hosts;
    }
    SystemResult<> save(const std::vector<PairedHost>& saved) override {
        hosts = saved;
        return {};
    }
    std::vector<PairedHost> hosts;
    bool broken = false;
};

TEST(PairedHostStoring, HasCompletedPairingByDefaultWhenAHostIsStored) {
    ListStore store;
    EXPECT_FALSE(store.hasCompletedPairing().value());
    store.hosts.push_back({.hostFingerprint = "aa"});
    EXPECT_TRUE(store.hasCompletedPairing().value());
    store.broken = true;
    EXPECT_EQ(store.hasCompletedPairing().error().code, 5);
    EXPECT_FALSE(store.hasMarker(PairedHostMarker::firstPaneAttached).value());
    EXPECT_FALSE(store.storePicture(Bytes{1}, Bytes(32, 0), "aa"));
}

} // namespace
} // namespace velmor
