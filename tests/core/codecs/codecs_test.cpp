#include "ffi/frames.h"
#include "ffi/local_control.h"

#include "../spaced_hex.h"
#include "wire/codec.h"
#include "wire/tables.h"

#include <gtest/gtest.h>

#include <set>

namespace velmor::core::ffi {
namespace {

template <class T>
bool refused(const FfiResult<T>& result) {
    return !result && result.error() == FfiError::InvalidInput;
}

template <class Record>
Record received(wire::frame::Body body) {
    const Bytes bytes = wire::encode_message(wire::Frame{1, std::move(body)});
    return std::get<Record>(decode_frame(bytes).value().body);
}

FfiResult<LocalResponse> answered(wire::local_response::Body body) {
    return decode_local_response(wire::encode_message(wire::LocalResponse{7, std::move(body)}));
}

TEST(FrameCodec, EveryKindKeepsItsTag) {
    // The channel's own kinds, and the three whose empty message is out of bounds.
    const std::set<std::uint32_t> refused_tags{21, 22, 23, 150, 45, 46, 62};
    for (const std::uint32_t tag : wire::Table<wire::frame::Body>::tags) {
        const std::uint32_t key = tag << 3 | 2;
        const Bytes bytes = key < 0x80
                                ? Bytes{8, 5, std::uint8_t(key), 0}
                                : Bytes{8, 5, std::uint8_t(key | 0x80), std::uint8_t(key >> 7), 0};
        const auto frame = decode_frame(bytes);
        ASSERT_EQ(refused(frame), refused_tags.contains(tag)) << tag;
        EXPECT_TRUE(!frame || encode_frame(*frame) == bytes) << tag;
    }
    for (const char* bytes : {"", "08 07", "9A 01 00", "52 01"})
        EXPECT_TRUE(refused(decode_frame(spaced_hex(bytes)))) << bytes;
}

TEST(FrameCodec, MatchesFieldsByNameWhereTheOrdersDiffer) {
    const ChatSubscribe request{
        .epoch = 4, .subscription_id = 5, .generation = 6, .before_item = 2, .count = 3};
    EXPECT_EQ(encode_frame({0, request}), spaced_hex("A2 06 0A 10 02 18 03 20 04 28 05 30 06"));

    const ChatEvent event{.items = {{.item_id = "i",
                                     .revision = 7,
                                     .item_index = 1,
                                     .kind = ChatItemKind::Tool{{.added = 0}},
                                     .blocks = {{ChatBlockKind::Diff{"d"}}, {}}}}};
    const Bytes bytes =
        spaced_hex("B2 06 14 22 12 08 01 22 02 18 00 32 01 69 38 07 42 03 2A 01 64 42 00");
    EXPECT_EQ(encode_frame({0, event}), bytes);
    EXPECT_TRUE(std::get<ChatEvent>(decode_frame(bytes).value().body) == event);
}

TEST(FrameCodec, GivesUnknownNumbersAMeaning) {
    const wire::UsageReading reading{.status = wire::UsageStatus{99},
                                     .windows = {{.used_permille = 1001}}};
    const auto catalog = received<CatalogSnapshot>(wire::CatalogSnapshot{
        .panes = {{.ambient = wire::AmbientState{257}}}, .usage_accounts = {{.reading = reading}}});
    EXPECT_EQ(catalog.panes.at(0).ambient, AmbientState::Unspecified);
    EXPECT_EQ(catalog.usage_accounts.at(0).reading->status, UsageStatus::UsageError);
    EXPECT_EQ(catalog.usage_accounts.at(0).reading->windows.at(0).used_permille, 1000U);

    EXPECT_EQ(received<Subscribe>(wire::Subscribe{.mode = wire::SubscribeMode{-1}}).mode, -1);
    EXPECT_FALSE(received<TerminalHistory>(wire::TerminalHistory{}).complete);
    EXPECT_FALSE(received<ErrorFrame>(wire::Error{}).incompatible_reason);
    const ErrorFrame error{.incompatible_reason = IncompatibleReason::AppTooOld};
    EXPECT_TRUE(std::get<ErrorFrame>(decode_frame(encode_frame({0, error})).value().body) == error);
}

TEST(FrameCodec, LeavesChecksAndClampsToTheReceiver) {
    const UsageReading reading{.windows = {{.used_permille = 1500}}};
    EXPECT_EQ(encode_frame({0, CatalogSnapshot{.usage_accounts = {{.reading = reading}}}}),
              spaced_hex("F2 01 09 5A 07 3A 05 2A 03 18 DC 0B"));

    const Bytes escaping = encode_frame({0, InstallHooks{HookEngine::Codex, "/.."}});
    EXPECT_EQ(escaping, spaced_hex("EA 02 07 08 02 12 03 2F 2E 2E"));
    EXPECT_TRUE(refused(decode_frame(escaping)));
}

TEST(HandshakeCompatibility, JudgesAGreetingByItsVersionAndRange) {
    using enum ProtocolCompatibilityKind;
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, ProtocolCompatibilityKind>
        cases[]{{10, 10, 10, Compatible}, {10, 0, 0, LegacyCompatible}, {9, 9, 11, DaemonTooOld},
                {11, 10, 11, AppTooOld},  {10, 0, 12, Incompatible},    {10, 11, 12, Incompatible},
                {8, 0, 0, Incompatible}};
    for (const auto& [version, min, max, kind] : cases) {
        const HelloAck ack{.version = version,
                           .daemon_version = "1.2",
                           .supported_protocol_min = min,
                           .supported_protocol_max = max};
        EXPECT_TRUE((handshake_compatibility(ack, ErrorFrame{.code = ErrorCode::Refused}) ==
                     ProtocolCompatibility{kind, std::nullopt, min, max, "1.2"}))
            << version << ' ' << min << ' ' << max;
    }
    EXPECT_EQ(handshake_compatibility({}, {}).kind, Unknown);
}

TEST(HandshakeCompatibility, OffersAnUpdateOnlyForARangeBelowOurs) {
    const std::tuple<std::uint32_t, std::uint32_t, bool> cases[]{
        {8, 9, true}, {8, 10, false}, {0, 9, false}, {9, 8, false}};
    for (const auto& [min, max, offered] : cases) {
        const ErrorFrame error{.code = ErrorCode::Incompatible,
                               .incompatible_reason = IncompatibleReason::DaemonTooOld,
                               .supported_protocol_min = min,
                               .supported_protocol_max = max,
                               .local_version = "0.9",
                               .maintenance_update_supported = true,
                               .maintenance_update_command = "update"};
        EXPECT_TRUE((handshake_compatibility(HelloAck{.version = 10}, error) ==
                     ProtocolCompatibility{ProtocolCompatibilityKind::DaemonTooOld,
                                           IncompatibleReason::DaemonTooOld, min, max, "0.9",
                                           offered, "update"}))
            << min << ' ' << max;
    }
}

TEST(HandshakeCompatibility, OffersNoUpdateForAnyOtherReason) {
    using Kind = ProtocolCompatibilityKind;
    const std::pair<std::optional<IncompatibleReason>, Kind> cases[]{
        {IncompatibleReason::AppTooOld, Kind::AppTooOld},
        {IncompatibleReason::InvalidSupportedRange, Kind::Incompatible},
        {std::nullopt, Kind::Incompatible}};
    for (const auto& [reason, kind] : cases) {
        const ErrorFrame error{.code = ErrorCode::Incompatible,
                               .incompatible_reason = reason,
                               .supported_protocol_min = 8,
                               .supported_protocol_max = 9,
                               .maintenance_update_supported = true,
                               .maintenance_update_command = "update"};
        EXPECT_TRUE((handshake_compatibility({}, error) ==
                     ProtocolCompatibility{kind, reason, 8, 9, "", false, "update"}));
    }
}

TEST(LocalControl, FramesRequestsUpToTheLimit) {
    EXPECT_EQ(encode_local_request(1, LocalRequestBody::Status{}).value(),
              spaced_hex("00 00 00 04 08 01 12 00"));
    EXPECT_EQ(
        encode_local_request(0, LocalRequestBody::UninstallHooks{HookEngine::Codex, "/"}).value(),
        spaced_hex("00 00 00 07 52 05 08 02 12 01 2F"));

    // Two keys and two three-byte lengths surround the text.
    const std::string longest(LOCAL_FRAME_MAX - 8, 'a');
    const Bytes frame = encode_local_request(0, LocalRequestBody::PairView{longest}).value();
    EXPECT_EQ(frame.size(), LOCAL_FRAME_MAX + 4);
    EXPECT_EQ(local_frame_length(ByteSpan(frame).first(4)).value(), LOCAL_FRAME_MAX);
    EXPECT_TRUE(refused(encode_local_request(0, LocalRequestBody::PairView{longest + 'a'})));
    for (const char* header : {"00 00 00 00", "00 10 00 01", "00 00 01", "00 00 00 00 01"})
        EXPECT_TRUE(refused(local_frame_length(spaced_hex(header)))) << header;
}

TEST(LocalControl, ChecksAndFlattensResponses) {
    EXPECT_TRUE(refused(decode_local_response(spaced_hex("08 07"))));
    EXPECT_TRUE(refused(answered(wire::LocalStatus{})));
    EXPECT_TRUE(refused(answered(wire::LocalStatus{{{.panes = {{.hook_profile_path = "a"}}}}})));
    EXPECT_TRUE(answered(wire::LocalPairOffer{.sas_words = std::vector<std::string>(8)}));
    EXPECT_TRUE(refused(answered(wire::LocalPairOffer{.sas_words = std::vector<std::string>(9)})));

    wire::LocalStatus status{.snapshot = wire::CatalogSnapshot{3}, .usage_pending = true};
    status.devices.resize(256, {.route = wire::LocalRoute::Relay});
    const LocalResponseBody::Status expected{
        {3}, std::vector<LocalDevice>(256, {.route = LocalRoute::Relay}), false, true};
    EXPECT_TRUE((answered(status).value() == LocalResponse{7, expected}));
    status.devices.emplace_back();
    EXPECT_TRUE(refused(answered(status)));

    EXPECT_TRUE((answered(wire::LocalOutcome{"op", "done"}).value().body ==
                 LocalResponseBody(LocalResponseBody::Outcome{"op", "done"})));
    EXPECT_TRUE((answered(wire::Error{.code = wire::ErrorCode{9}, .message = "no"}).value().body ==
                 LocalResponseBody(LocalResponseBody::Refused{ErrorCode::Unspecified, "no"})));
}

} // namespace
} // namespace velmor::core::ffi
