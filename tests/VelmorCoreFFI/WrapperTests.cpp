#include "VelmorCoreFFI/ClientRegistration.h"
#include "VelmorCoreFFI/ClientTerminalAttachment.h"
#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "support/TemporaryFolder.h"
#include "velmor_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <latch>
#include <thread>

namespace {

std::uint32_t reportedContractVersion = 30;
std::uint16_t reportedLastChecksum = 7690;

} // namespace

// These two take the place of the library's own in this executable.
std::uint32_t velmor_core_contract_version() {
    return reportedContractVersion;
}

std::uint16_t velmor_core_checksum_constructor_deviceidentity_load_or_generate() {
    return reportedLastChecksum;
}

namespace velmor {
namespace {

template <class Code, class Call>
std::optional<Code> refusalOf(Call call) {
    try {
        call();
        return std::nullopt;
    } catch (const CoreError<Code>& error) {
        return error.code;
    }
}

TEST(StartUpCheckDeathTest, RefusesACoreThatDoesNotMatch) {
    // This style starts a fresh process, in which the check has not run yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((reportedContractVersion = 31, ClientRegistration()), "contract version");
    EXPECT_DEATH((++reportedLastChecksum, generateDeviceId()), "checksum does not match");
    EXPECT_EXIT((reportedContractVersion = 29, ClientRegistration(NoHandle{}), std::_Exit(0)),
                ::testing::ExitedWithCode(0), "");
}

TEST(Wrappers, CarryFramesAndErrorsAcross) {
    EXPECT_EQ(encodeFrame({1, FrameBody::RefreshEngines{}}), (Bytes{0x08, 0x01, 0xA2, 0x02, 0x00}));
    const WireFrame frame{
        7, CatalogSnapshot{.tamlo = TamloState{TamloStateValue::Running{{"1.0", {"scroll"}}}},
                           .panes = {{.paneId = "p", .epoch = 3, .exit = PaneExit{9}}}}};
    EXPECT_TRUE(decodeFrame(encodeFrame(frame)) == frame);
    EXPECT_TRUE(decodeFrame(encodeFrame({1, BrowseDir{"\xFF"}})).body == BrowseDir{"\uFFFD"});

    EXPECT_EQ(refusalOf<FfiError>([] { decodeFrame({}); }), FfiError::InvalidInput);
    EXPECT_EQ(tryCore([] { return localFrameLength(Bytes{0, 0, 1, 0}); }), 256u);
    EXPECT_EQ(tryCore([] { return localFrameLength(Bytes{0, 0, 0, 0}); }), std::nullopt);
    EXPECT_FALSE(tryCore([] { ClientRegistration().recordRequest(1); }));
    EXPECT_EQ(
        refusalOf<TerminalAttachmentError>([] { ClientTerminalAttachment().attachmentId(1); }),
        TerminalAttachmentError::WrongRoute);
}

TEST(Wrappers, MovingHandsTheCoreObjectOver) {
    ClientTerminalAttachment first;
    first.beginSubscribe("p", 1, 24, 80);
    ClientTerminalAttachment second;
    second = ClientTerminalAttachment(std::move(first));
    EXPECT_EQ(second.activeAttachmentCount(), 1u);
}

TEST(Wrappers, AChannelOutlivesTheIdentityWrapperItWasGiven) {
    const testing::TemporaryFolder folder;
    auto channel = [&] {
        const auto identity = DeviceIdentity::loadOrGenerate(folder.path("key"));
        EXPECT_EQ(identity.fingerprint(), identityFingerprint(identity.publicKey()));
        EXPECT_EQ(refusalOf<FfiError>([&] {
                      DeviceChannel::reconnect(identity, identity.publicKey(), Bytes(15), "");
                  }),
                  FfiError::InvalidInput);
        return DeviceChannel::reconnect(identity, identity.publicKey(), generateDeviceId(), "");
    }();
    EXPECT_TRUE(channel.nextOutbound());
    EXPECT_EQ(refusalOf<FfiError>([&] { channel.confirmPairing(true); }), FfiError::Channel);
    EXPECT_TRUE(channel.nextEvent() == DeviceChannelEvent(DeviceChannelEvent::Closed{}));
}

TEST(Wrappers, AnIdentityPathIsRefusedRatherThanRepaired) {
    const testing::TemporaryFolder folder;
    const auto path = folder.path("key\xFF");
    EXPECT_EQ(refusalOf<FfiError>([&] { DeviceIdentity::loadOrGenerate(path); }),
              FfiError::IdentityStorage);
    EXPECT_TRUE(folder.files().empty());
}

TEST(Wrappers, ThreadsMayCallAndReleaseOneObjectAtOnce) {
    constexpr int threadCount = 4;
    constexpr int rounds = 200;
    // Every round starts on all threads at once, so that their calls overlap.
    std::barrier round(threadCount);
    std::latch started(threadCount);
    std::atomic<std::uint64_t> idSum = 0;
    std::vector<std::jthread> threads;
    {
        const ClientTerminalAttachment original;
        for (int count = 0; count < threadCount; ++count) {
            threads.emplace_back([&, handle = original.cloneHandle()] {
                auto guard = ClientTerminalAttachment::unsafeFromHandle(handle);
                started.count_down();
                for (int each = 0; each < rounds; ++each) {
                    round.arrive_and_wait();
                    const auto id = guard.beginSubscribe("p", 1, 24, 80).attachmentId;
                    guard.cancelAttachment("p", 1, id);
                    idSum += id;
                }
            });
        }
        // This reference goes while the threads call; the last goes with the thread that ends last.
        started.wait();
    }
    threads.clear();
    constexpr std::uint64_t issued = threadCount * rounds;
    EXPECT_EQ(idSum, issued * (issued + 1) / 2);
}

TEST(Wrappers, ThreadsMayShareOneIdentityAmongTheirChannels) {
    constexpr int threadCount = 4;
    constexpr int rounds = 20;
    const testing::TemporaryFolder folder;
    std::barrier round(threadCount);
    std::latch started(threadCount);
    std::atomic<int> firstFrames = 0;
    Bytes hostKey;
    std::string fingerprint;
    std::vector<std::jthread> threads;
    {
        const auto original = DeviceIdentity::loadOrGenerate(folder.path("key"));
        hostKey = original.publicKey();
        fingerprint = original.fingerprint();
        for (int count = 0; count < threadCount; ++count) {
            threads.emplace_back([&, handle = original.cloneHandle()] {
                const auto identity = DeviceIdentity::unsafeFromHandle(handle);
                started.count_down();
                for (int each = 0; each < rounds; ++each) {
                    round.arrive_and_wait();
                    auto channel =
                        DeviceChannel::reconnect(identity, hostKey, generateDeviceId(), "");
                    firstFrames += channel.nextOutbound().has_value();
                    EXPECT_EQ(identity.fingerprint(), fingerprint);
                }
            });
        }
        started.wait();
    }
    threads.clear();
    EXPECT_EQ(firstFrames, threadCount * rounds);
}

} // namespace
} // namespace velmor
