#include "VelmorCoreFFI/ClientChatSubmission.h"
#include "VelmorCoreFFI/ClientHarnessSession.h"
#include "VelmorCoreFFI/ClientHarnessSwitch.h"
#include "VelmorCoreFFI/ClientMediaUpload.h"
#include "VelmorCoreFFI/ClientRegistration.h"
#include "VelmorCoreFFI/ClientTerminalAttachment.h"
#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "support/TemporaryFolder.h"
#include "velmor_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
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

TEST(Wrappers, RefuseEveryTextThatTheCoreRefusesAsItDoes) {
    const testing::TemporaryFolder folder;
    const auto identity = DeviceIdentity::loadOrGenerate(folder.path("key"));
    const ChatState chat{.epoch = 1,
                         .sessionId = "s",
                         .generation = 1,
                         .subscriptionId = 1,
                         .sequence = 1,
                         .health = ChatHealth::ready};
    const MediaRoute chatRoute{.paneId = "p", .epoch = 1, .sessionId = "s", .generation = 1};
    const MediaRoute terminal{.paneId = "p", .epoch = 1, .attachmentId = 1};
    using Kind = HarnessSwitchRequestKind;
    const auto make = [](int of, std::string_view text) {
        std::array<std::string_view, 4> texts{"s", "codex", "", ""};
        texts.at(of) = text;
        ClientHarnessSwitch("p", 1).make(Kind::unspecified, texts[0], texts[1], texts[2], texts[3],
                                         false);
    };
    const auto upload = [&](int of, std::string_view text) {
        std::array<std::string_view, 3> texts{"u", "a.png", "image/png"};
        texts.at(of) = text;
        ClientMediaUpload(chatRoute, texts[0], texts[1], texts[2], 1);
    };
    // Each call, given UTF-8 text, gets past the check; most of them would also pass with the
    // text repaired, so a check left out of a wrapper shows here.
    const struct {
        const char* argument;
        std::function<void(std::string_view)> call;
        FfiError refusal;
        bool passes;
    } cases[] = {
        {"input", [](auto text) { parseManualPairingCode(text); },
         FfiError::InvalidManualPairingCode, false},
        {"encoded", [](auto text) { parsePairingPayload(text, 0); },
         FfiError::InvalidPairingPayload, false},
        {"code",
         [&](auto text) {
             DeviceChannel::pairWithManualCode(identity, text, generateDeviceId(), 0);
         },
         FfiError::InvalidManualPairingCode, false},
        {"encoded",
         [&](auto text) {
             DeviceChannel::pairWithQrPayload(identity, text, generateDeviceId(), 0, "phone");
         },
         FfiError::InvalidPairingPayload, false},
        {"path",
         [&](auto text) { DeviceIdentity::loadOrGenerate(folder.path("id") + std::string(text)); },
         FfiError::IdentityStorage, true},
        {"text", [&](auto text) { ClientChatSubmission("p", 1).prepare(chat, text, {}); },
         FfiError::InvalidInput, false},
        {"action_id",
         [&](auto text) {
             ClientHarnessSession("p", 1).prepare(chat, HarnessRequestKind::discover, text, {});
         },
         FfiError::InvalidInput, true},
        {"action_id",
         [&](auto text) { ClientHarnessSession("p", 1).prepareTerminal(terminal, text); },
         FfiError::InvalidInput, true},
        {"action_id",
         [&](auto text) {
             ClientHarnessSession("p", 1).prepareTerminalInteraction(
                 terminal, HarnessRequestKind::discover, text, {});
         },
         FfiError::InvalidInput, true},
        {"source_session_id", [&](auto text) { make(0, text); }, FfiError::InvalidInput, true},
        {"target_engine", [&](auto text) { make(1, text); }, FfiError::InvalidInput, true},
        {"operation_id", [&](auto text) { make(2, text); }, FfiError::InvalidInput, true},
        {"preflight_token", [&](auto text) { make(3, text); }, FfiError::InvalidInput, true},
        {"source_session_id",
         [](auto text) { ClientHarnessSwitch("p", 1).prepare(text, "codex", "", false); },
         FfiError::InvalidInput, true},
        {"target_engine",
         [](auto text) { ClientHarnessSwitch("p", 1).prepare("s", text, "", false); },
         FfiError::InvalidInput, true},
        {"operation_id",
         [](auto text) { ClientHarnessSwitch("p", 1).prepare("s", "c", text, false); },
         FfiError::InvalidInput, false},
        {"source_session_id",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStart(text, "c", "o", "t", false); },
         FfiError::InvalidInput, false},
        {"target_engine",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStart("s", text, "o", "t", false); },
         FfiError::InvalidInput, false},
        {"operation_id",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStart("s", "c", text, "t", false); },
         FfiError::InvalidInput, false},
        {"preflight_token",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStart("s", "c", "o", text, false); },
         FfiError::InvalidInput, false},
        {"source_session_id",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStatus(text, "c", "o"); },
         FfiError::InvalidInput, false},
        {"target_engine",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStatus("s", text, "o"); },
         FfiError::InvalidInput, false},
        {"operation_id",
         [](auto text) { ClientHarnessSwitch("p", 1).prepareStatus("s", "c", text); },
         FfiError::InvalidInput, false},
        {"upload_id", [&](auto text) { upload(0, text); }, FfiError::InvalidInput, false},
        {"name", [&](auto text) { upload(1, text); }, FfiError::InvalidInput, true},
        {"mime_type", [&](auto text) { upload(2, text); }, FfiError::InvalidInput, true},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(refusalOf<FfiError>([&] { each.call("\xC3\x28"); }), each.refusal)
            << each.argument;
        if (each.passes) {
            EXPECT_EQ(refusalOf<FfiError>([&] { each.call("a"); }), std::nullopt) << each.argument;
        }
    }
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
