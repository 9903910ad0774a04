#include "ffi/guards/chat_submission.h"
#include "ffi/guards/hook_versions.h"
#include "ffi/guards/media_read.h"
#include "ffi/guards/media_upload.h"
#include "ffi/guards/registration.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

const RegisterPush push{Bytes(32, 1), "sandbox", Bytes(32, 2), false, true};

TEST(Registration, AsksForUsableMaterialOnlyWhenEnabled) {
    const std::pair<Change<RegisterPush>, bool> cases[] = {
        {{"production", [](auto& r) { r.environment = "production"; }}, true},
        {{"switched off", [](auto& r) { r = {}; }}, true},
        {{"off, long token", [](auto& r) { r = {.apns_token = Bytes(257)}; }}, false},
        {{"no token", [](auto& r) { r.apns_token.clear(); }}, false},
        {{"zero key", [](auto& r) { r.display_public_key = Bytes(32); }}, false},
        {{"short key", [](auto& r) { r.display_public_key.pop_back(); }}, false},
        {{"other case", [](auto& r) { r.environment = "Sandbox"; }}, false},
    };
    for (const auto& [change, valid] : cases)
        EXPECT_EQ(ClientRegistration().prepare_push(change(push)).has_value(), valid)
            << change.name;

    const Bytes key(32, 2);
    EXPECT_TRUE(
        ClientRegistration().prepare_activity({chat_route, "a", Bytes(512), "sandbox", key}));
    EXPECT_TRUE(ClientRegistration().prepare_activity({chat_route, "a"}));
    EXPECT_FALSE(ClientRegistration().prepare_activity({chat_route, "a\xc2\x9f"}));
    EXPECT_FALSE(ClientRegistration().prepare_activity({std::nullopt, "a"}));
    EXPECT_TRUE(ClientRegistration().prepare_activity_start({Bytes(16), "sandbox", key, true}));
    EXPECT_FALSE(ClientRegistration().prepare_activity_start({Bytes(15), "sandbox", key, true}));
}

TEST(Registration, IsSettledOnlyByItsOwnAnswer) {
    ClientRegistration guard;
    ASSERT_EQ(guard.prepare_push(push), push);
    EXPECT_FALSE(guard.prepare_activity_start({}));
    EXPECT_FALSE(guard.accept_ack({0}));
    EXPECT_FALSE(guard.record_request(0));
    guard.disconnect();
    EXPECT_EQ(guard.status(), RegistrationStatus::Unknown);
    EXPECT_EQ(guard.failure_code(), ErrorCode::OutcomeUnknown);

    ASSERT_TRUE(guard.prepare_push(push) && guard.record_request(4));
    EXPECT_FALSE(guard.record_request(5));
    EXPECT_FALSE(guard.accept_ack({.in_reply_to = 4, .path = "/a"}));
    EXPECT_FALSE(guard.accept_error({5, ErrorCode::Refused}));
    EXPECT_TRUE(guard.accept_ack({.in_reply_to = 4, .status_message = "stored"}));
    guard.disconnect();
    EXPECT_EQ(guard.status(), RegistrationStatus::Confirmed);
    EXPECT_EQ(guard.failure_code(), ErrorCode::Unspecified);

    ASSERT_TRUE(guard.prepare_push(push) && guard.record_request(6));
    EXPECT_TRUE(guard.accept_error({6, ErrorCode::Gone}));
    EXPECT_EQ(guard.status(), RegistrationStatus::Refused);
    EXPECT_EQ(guard.failure_code(), ErrorCode::Gone);
}

TEST(ChatSubmission, RefusesWhatCannotBePastedSafely) {
    struct Message {
        ChatState state = chat_state();
        std::string text = " hello ";
        std::vector<std::string> assets;
    };
    const std::pair<Change<Message>, bool> cases[] = {
        {{"longest", [](auto& m) { m.text = text_of_size(65'536); }}, true},
        {{"too long", [](auto& m) { m.text = text_of_size(65'537); }}, false},
        {{"blank", [](auto& m) { m.text = " \u3000\n\u00a0"; }}, false},
        {{"asset alone", [](auto& m) { m.text = " ", m.assets = {"a"}; }}, true},
        {{"paste end", [](auto& m) { m.text += "\x1b[201~rm"; }}, false},
        {{"NUL", [](auto& m) { m.text += '\0'; }}, false},
        {{"same asset",
          [](auto& m) {
              m.assets = {"a", "b", "a"};
          }},
         false},
        {{"no media", [](auto& m) { m.assets = {"a"}, m.state.capabilities->media = false; }},
         false},
        {{"no input", [](auto& m) { m.state.capabilities = ChatCapabilities{}; }}, false},
        {{"stale", [](auto& m) { m.state.health = ChatHealth::Stale; }}, false},
        {{"other epoch", [](auto& m) { ++m.state.epoch; }}, false},
    };
    for (const auto& [change, valid] : cases) {
        const Message m = change({});
        const auto send = ClientChatSubmission(pane, epoch).prepare(m.state, m.text, m.assets);
        EXPECT_EQ(send == (ChatSend{"session", 2, pane, epoch, m.text, m.assets}), valid)
            << change.name;
    }
}

TEST(ChatSubmission, AnUnknownOutcomeBlocksUntilItIsReviewed) {
    ClientChatSubmission guard(pane, epoch);
    ASSERT_TRUE(guard.prepare(chat_state(), "a", {}) && guard.record_request(1));
    guard.observe_source(chat_state(9, 9));
    EXPECT_FALSE(guard.reset_after_review());
    EXPECT_FALSE(guard.accept_ack({.in_reply_to = 1, .pane_id = "other"}));
    EXPECT_TRUE(guard.accept_ack({.in_reply_to = 1, .pane_id = pane}));
    guard.disconnect();
    EXPECT_EQ(guard.status(), ChatSubmissionStatus::HostWritten);

    ChatState replaced = chat_state();
    ++replaced.generation;
    const std::function<void()> losses[] = {
        [&] { guard.transport_failed(); },
        [&] { guard.observe_source(replaced); },
        [&] {
            guard.accept_error({2, ErrorCode::Unspecified});
        },
    };
    for (const auto& lose : losses) {
        ASSERT_TRUE(guard.prepare(chat_state(), "a", {}) && guard.record_request(2));
        lose();
        EXPECT_FALSE(guard.accept_ack({.in_reply_to = 2, .pane_id = pane}));
        EXPECT_EQ(guard.status(), ChatSubmissionStatus::Unknown);
        EXPECT_FALSE(guard.prepare(chat_state(), "a", {}));
        EXPECT_TRUE(guard.reset_after_review());
    }
}

/// The file "abc", whose SHA-256 is the first example of FIPS 180.
const ChatAsset abc{std::string(64, 'a'),
                    "abc.txt",
                    "text/plain",
                    3,
                    {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                     0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                     0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad},
                    AssetAvailability::Available};

TEST(MediaRead, VerifiesTheChunksAndTheirDigest) {
    for (const std::uint8_t last : {'c', 'x'}) {
        const auto read = ClientMediaRead::create(terminal_route, abc).value();
        ASSERT_TRUE(read->prepare_read() && read->record_request(1));
        EXPECT_FALSE(read->prepare_read());
        EXPECT_FALSE(read->accept_chunk({1, abc.asset_id, 0, {}, false}));
        EXPECT_FALSE(read->accept_chunk({1, abc.asset_id, 1, {'b'}, false}));
        EXPECT_FALSE(read->accept_chunk({1, abc.asset_id, 0, {'a'}, true}));
        EXPECT_FALSE(read->accept_chunk({1, abc.asset_id, 0, {'a', 'b', 'c'}, false}));
        EXPECT_TRUE(read->accept_chunk({1, abc.asset_id, 0, {'a', 'b'}, false}));

        EXPECT_EQ(read->prepare_read(), (MediaRead{terminal_route, abc.asset_id, 2, 1}));
        ASSERT_TRUE(read->record_request(2));
        EXPECT_EQ(read->accept_chunk({2, abc.asset_id, 2, {last}, true}), last == 'c');
        read->disconnect();
        EXPECT_EQ(read->status(),
                  last == 'c' ? MediaTransferStatus::Complete : MediaTransferStatus::Failed);
    }
}

TEST(MediaRead, BoundsTheAssetAndEachRead) {
    const auto first_count = [](std::uint64_t size, const MediaRoute& route = terminal_route) {
        ChatAsset asset = abc;
        asset.size = size;
        const auto read = ClientMediaRead::create(route, asset);
        return read ? (*read)->prepare_read()->count : 0;
    };
    EXPECT_EQ(first_count(0), 1u);
    EXPECT_EQ(first_count(64 << 20), 65'536u);
    EXPECT_EQ(first_count((64 << 20) + 1), 0u);
    EXPECT_EQ(first_count(3, {pane, epoch, "session", 2, 0}), 3u);
    EXPECT_EQ(first_count(3, {pane, epoch, "session", 2, 1}), 0u);
}

TEST(MediaUpload, CompletesOnlyWhenTheHostStoredWhatWasSent) {
    EXPECT_FALSE(ClientMediaUpload::create(terminal_route, "../a", "a", "text/plain", 3));
    const auto upload =
        ClientMediaUpload::create(terminal_route, "u-1", "a", "text/plain", 3).value();
    const auto exchange = [&](std::uint64_t sequence) {
        return upload->record_request(sequence) &&
               upload->accept_ack({.in_reply_to = sequence, .pane_id = pane});
    };
    EXPECT_FALSE(upload->prepare_chunk({'a'}));
    ASSERT_TRUE(upload->prepare_start() && exchange(1));
    EXPECT_FALSE(upload->prepare_start());
    ASSERT_TRUE(upload->prepare_chunk({'a', 'b'}));
    EXPECT_FALSE(upload->prepare_chunk({'c'}));
    ASSERT_TRUE(exchange(2));
    EXPECT_FALSE(upload->prepare_finish());
    EXPECT_FALSE(upload->prepare_chunk({'c', 'd'}));
    EXPECT_EQ(upload->prepare_chunk({'c'}), (MediaUploadChunk{"u-1", 2, {'c'}}));
    ASSERT_TRUE(exchange(3));
    EXPECT_EQ(upload->prepare_finish(), (MediaUploadFinish{"u-1", abc.sha256}));
    EXPECT_FALSE(exchange(4));

    const MediaStored stored{4, terminal_route, abc, "/inbox/abc.txt"};
    const Change<MediaStored> lies[] = {
        {"digest", [](auto& s) { s.asset->sha256[0] ^= 1; }},
        {"size", [](auto& s) { ++s.asset->size; }},
        {"type", [](auto& s) { s.asset->mime_type = "text/html"; }},
        {"route", [](auto& s) { ++s.route->attachment_id; }},
        {"relative path", [](auto& s) { s.host_path = "abc.txt"; }},
        {"path with a line feed", [](auto& s) { s.host_path += "\nrm"; }},
    };
    for (const auto& lie : lies)
        EXPECT_FALSE(upload->accept_stored(lie(stored))) << lie.name;
    EXPECT_EQ(upload->accept_stored(stored), abc);
    EXPECT_EQ(upload->status(), MediaTransferStatus::Complete);
}

TEST(HookVersions, AdvisesAnUpdateOnlyForAPlainOlderRelease) {
    for (const char* older : {"Claude Code 2.1.268", "2.1.268 (Claude Code)", "\u2003 2.0.999\n"})
        EXPECT_EQ(hook_engine_update_version(HookEngine::Claude, older), "2.1.269") << older;
    for (const char* older : {"codex-cli 0.153.9", "0.9.200", "0.0.18446744073709551615"})
        EXPECT_EQ(hook_engine_update_version(HookEngine::Codex, older), "0.154.0") << older;
    for (const char* other :
         {"0.154.0", "1.0.0", "", "0.1", "0.1.", "0.1.2.3", "0.01.0", "v0.1.0", "0.1.0-beta",
          "0.+1.0", "codex-cli  0.1.0", "0.0.18446744073709551616"})
        EXPECT_FALSE(hook_engine_update_version(HookEngine::Codex, other)) << other;
    EXPECT_FALSE(hook_engine_update_version(HookEngine::Unspecified, "0.0.1"));
}

} // namespace
} // namespace velmor::core::ffi
