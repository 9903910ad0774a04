// A phone's whole story with the real application: the phone's library pairs from the code on the
// screen, links to the host and reads its catalog, and the user revokes it from the menu.

#include "../Application.h"
#include "VelmorKit/Hosts/CatalogStore.h"
#include "VelmorKit/Link/HostLink.h"
#include "VelmorKit/Pairing/DevicePairingIdentity.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"
#include "VelmorKit/Pairing/PairingSession.h"
#include "VelmorPlatform/Linux/EventLoopScheduler.h"
#include "VelmorPlatform/Linux/Network/LinuxNetwork.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/Variant.h"
#include "support/NetworkSandbox.h"
#include "support/SecretSearch.h"

namespace velmor::testing {
namespace {

/// The application on the menu, and a phone on the same network with the library's own pairing,
/// store and link.
struct PhoneStory : OnTheMenu {
    void SetUp() override {
        VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX();
        OnTheMenu::SetUp();
    }

    /// A link from what the phone has stored, as the phone makes one at its next start.
    std::shared_ptr<HostLink> linkFromStore() {
        const auto hosts = store.load();
        auto identity = DevicePairingIdentity::loadOrCreate(phoneFolder);
        if (!hosts || hosts->size() != 1 || !identity)
            return nullptr;
        HostLink::Callbacks callbacks;
        callbacks.onSnapshot = [this](const CatalogSnapshot& snapshot) { catalog.apply(snapshot); };
        HostLink::Options options;
        options.signalingURL = service->call("host")["signaling_url"].get<std::string>();
        auto link = HostLink::make(scheduler, network, hosts->front(),
                                   std::move(identity->identity), "1.0.0", callbacks,
                                   std::make_shared<HostPictureCache>(phoneFolder), options);
        link->setForeground(true);
        link->start();
        return link;
    }

    /// How many connections of this phone the host has refused because it is not paired.
    std::size_t refusals(ByteSpan phone) {
        const std::string deviceId = StandIn::hex(phone);
        return std::size_t(
            std::ranges::count_if(service->call("connections"), [&](const auto& connection) {
                return connection["device_id"] == deviceId &&
                       connection["error"] == "device is not paired";
            }));
    }

    EventLoopScheduler scheduler;
    LinuxNetwork network{scheduler};
    std::string phoneFolder = root.path("phone");
    PairedHostFileStore store{phoneFolder, PairedHostnameProjection(std::nullopt)};
    CatalogStore catalog;
};

TEST_F(PhoneStory, PairsFromTheScreenReadsTheCatalogAndIsRevokedFromTheMenu) {
    // The phone's camera reads the invite off the screen.
    press("Pair an iPhone");
    std::vector<std::string> read;
    ASSERT_TRUE(waitUntil([&] {
        read = readQRCodes(screenshot());
        return !read.empty();
    })) << log();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], service->call("offer")["qr_payload"].get<std::string>());

    const auto phone = DevicePairingIdentity::loadOrCreate(phoneFolder);
    ASSERT_TRUE(phone);
    std::optional<PairedHost> paired;
    const auto session = PairingSession::fromInvite(
        scheduler, network, read[0], phone->identity, phone->deviceId,
        unixSeconds(scheduler.wallClock()), [&](PairedHost host) { paired = std::move(host); },
        service->call("host")["signaling_url"].get<std::string>());
    ASSERT_TRUE(waitUntil([&] { return !holds<PairingPhaseCases::Connecting>(session->phase()); }));
    const auto* awaiting = std::get_if<PairingPhaseCases::AwaitingConfirmation>(&session->phase());
    ASSERT_TRUE(awaiting) << log();
    EXPECT_EQ(awaiting->sasWords,
              service->call("offer")["sas_words"].get<std::vector<std::string>>());
    // The screen shows the phone's own words and fingerprint, and the host's.
    const QString words = QString::fromStdString(Text::joined(awaiting->sasWords, "  "));
    ASSERT_TRUE(waitUntil([&] { return shows(words); })) << words.toStdString() << "\n"
                                                         << accessibility.described();
    const std::string fingerprint = phone->identity.fingerprint();
    EXPECT_TRUE(shows(QString::fromStdString("iPhone fingerprint SHA256 " + fingerprint)))
        << accessibility.described();
    EXPECT_TRUE(accessibility.find(
        QString::fromStdString(" fingerprint SHA256 " + session->hostFingerprint())));

    press("Confirm");
    session->confirm();
    ASSERT_TRUE(waitUntil([&] { return holds<PairingPhaseCases::Paired>(session->phase()); }))
        << log();
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->deviceId, phone->deviceId);
    EXPECT_EQ(paired->hostFingerprint, service->call("host")["fingerprint"]);
    ASSERT_TRUE(store.save({*paired}));

    // The menu lists the phone, which pairs without a name, beside the stand-in's own.
    const QString revokeThePhone =
        QString::fromStdString("Revoke iPhone · SHA256:" + fingerprint.substr(0, 12) + "…");
    ASSERT_TRUE(waitUntil([&] { return accessibility.control("Pair an iPhone").has_value(); }));
    reopen();
    ASSERT_TRUE(waitUntil([&] { return accessibility.control(revokeThePhone).has_value(); }))
        << accessibility.described();
    EXPECT_TRUE(shows("2 paired"));

    // A link from what the phone stored finds the host, connects and reads its catalog.
    auto link = linkFromStore();
    ASSERT_TRUE(link);
    ASSERT_TRUE(waitUntil([&] {
        return link->connectionStatus().presence() == HostPresence::connected &&
               !catalog.panes.value().empty();
    })) << service->call("connections").dump();
    std::vector<std::string> titles;
    for (const Pane& pane : catalog.panes.value())
        titles.push_back(pane.title);
    EXPECT_THAT(titles,
                ::testing::UnorderedElementsAre("Speed up the importer", "Review the tide tables",
                                                "Draft the release notes", "shell"));
    EXPECT_TRUE(catalog.host.value().has_value());
    // The menu reads the phone's connection when it opens.
    reopen();
    const std::string connected = "connected · LAN · SHA256:" + fingerprint.substr(0, 4) + "…" +
                                  fingerprint.substr(fingerprint.size() - 4);
    EXPECT_TRUE(waitUntil([&] { return shows(QString::fromStdString(connected)); }))
        << accessibility.described();

    press(revokeThePhone);
    ASSERT_TRUE(waitUntil([&] { return accessibility.find("Revoke this device?").has_value(); }))
        << log();
    press("Revoke");
    ASSERT_TRUE(waitUntil([&] { return logged("route_changed from=revoke to=menu") == 1; }))
        << log();
    ASSERT_TRUE(waitUntil([&] { return shows("1 paired"); })) << accessibility.described();
    EXPECT_FALSE(accessibility.control(revokeThePhone).has_value());
    EXPECT_FALSE(std::ranges::any_of(service->call("host")["devices"], [&](const auto& kept) {
        return kept["device_id"] == StandIn::hex(phone->deviceId);
    })) << service->call("host")["devices"].dump();

    // The host ends the link's session and refuses it from then on.
    ASSERT_TRUE(waitUntil([&] {
        return link->connectionStatus().presence() != HostPresence::connected &&
               refusals(phone->deviceId) > 0;
    })) << service->call("connections").dump();
    link->stop();

    // Nor does the stored pairing let a new link in.
    const std::size_t refused = refusals(phone->deviceId);
    link = linkFromStore();
    ASSERT_TRUE(link);
    ASSERT_TRUE(waitUntil([&] { return refusals(phone->deviceId) > refused; }))
        << service->call("connections").dump();
    EXPECT_NE(link->connectionStatus().presence(), HostPresence::connected);
    EXPECT_THAT(service->call("sessions"), ::testing::IsEmpty());
    link->stop();
    EXPECT_EQ(logged(".qml:"), 0u) << log();
    // The application logs neither the invite nor a key.
    std::vector<std::string> secrets = {read[0]};
    addSpellings(
        secrets,
        {service->identityKey(),
         toBytes(Files::read(Files::join(phoneFolder, DevicePairingIdentity::identityFileName),
                             SIZE_MAX)
                     .value())});
    EXPECT_THAT(secretsIn(log(), secrets), ::testing::IsEmpty());
}

} // namespace
} // namespace velmor::testing
