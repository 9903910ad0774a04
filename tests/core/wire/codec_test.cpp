#include "wire/codec.h"

#include "../spaced_hex.h"
#include "base/utf8.h"
#include "wire/readable_text.h"
#include "wire/tables.h"

#include <gtest/gtest.h>

#include <sstream>

namespace velmor::core::wire {
namespace {

using enum WireDecodeError::Kind;

template <class Value>
std::string text(const Value& value) {
    std::ostringstream stream;
    EXPECT_TRUE(readable_text(value, stream));
    return stream.str();
}

TEST(Encoding, WritesTheCanonicalBytes) {
    EXPECT_EQ(encode_message(Frame{}), Bytes{});
    EXPECT_EQ(encode_message(Frame{.body = UnpairDevice{}}), spaced_hex("BA 09 00"));
    EXPECT_EQ(encode_message(Frame{300, ClientPresence{true}}),
              spaced_hex("08 AC 02 8A 03 02 08 01"));
    EXPECT_EQ(encode_message(TerminalScroll{.lines = -1}), spaced_hex("20 01"));
    // A oneof stands at its lowest tag, so member 9 comes before field 6.
    EXPECT_EQ(encode_message(ChatItem{.kind = ChatTasks{}, .item_id = "a"}),
              spaced_hex("4A 00 32 01 61"));
}

TEST(Encoding, AllocatesExactlyWhatItWrites) {
    const Bytes bytes = encode_message(Frame{1, HostImage{Bytes(32), Bytes(1000)}});
    EXPECT_EQ(bytes.capacity(), bytes.size());
}

TEST(Decoding, AcceptsWhatIsNotCanonical) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"08 80 00", ""},
        {"88 00 05 08 07", "08 07"},
        {"52 00 08 01", "08 01 52 00"},
        // Unknown fields of every wire type, a group among them.
        {"10 01 11 0 0 0 0 0 0 0 0 12 01 FF 13 08 01 14 15 0 0 0 0 9A 01 00 08 01", "08 01"},
        // A bool of 2, and a uint32 wider than 32 bits.
        {"52 08 30 02 08 85 80 80 80 10", "52 04 08 05 30 01"},
        // The same member merges; another one in between starts afresh.
        {"52 02 08 01 52 02 20 02", "52 04 08 01 20 02"},
        {"52 02 08 01 62 00 52 02 20 02", "52 02 20 02"},
        // A nested message merges, and its list grows.
        {"5A 0C 12 03 12 01 61 12 05 12 01 62 0A 00", "5A 0A 12 08 0A 00 12 01 61 12 01 62"},
    };
    for (const auto& [received, canonical] : cases) {
        const auto frame = decode_message<Frame>(spaced_hex(received));
        ASSERT_TRUE(frame) << received;
        EXPECT_EQ(encode_message(*frame), spaced_hex(canonical)) << received;
    }
}

TEST(Decoding, RefusesWithKindAndPath) {
    const WireDecodeError::Step body{"Frame", "body"};
    const std::pair<const char*, WireDecodeError> cases[] = {
        {"80", {MalformedVarint}},
        {"08", {MalformedVarint, {{"Frame", "seq"}}}},
        {"08 FF FF FF FF FF FF FF FF FF 02", {MalformedVarint, {{"Frame", "seq"}}}},
        {"13 08 01", {MalformedVarint}},
        {"80 80 80 80 10", {KeyOutOfRange}},
        {"0E", {UnknownWireType}},
        {"FF FF FF FF 0F", {UnknownWireType}},
        {"00", {ZeroTag}},
        {"52 01 02", {ZeroTag, {body}}},
        {"0A 00", {WrongWireType, {{"Frame", "seq"}}}},
        {"50 00", {WrongWireType, {body}}},
        {"AA 06 04 32 02 18 00",
         {WrongWireType, {{"ChatItem", "kind"}, {"ChatSnapshot", "items"}, body}}},
        {"52 01", {InputTooShort, {body}}},
        {"52 FF FF FF FF FF FF FF FF FF 01", {InputTooShort, {body}}},
        {"15 00 00 00", {InputTooShort}},
        {"52 02 12 02 61", {InputTooShort, {{"Hello", "device_id"}, body}}},
        {"52 02 12 02 61 62", {LengthOverrun, {body}}},
        {"52 01 08 01", {LengthOverrun, {body}}},
        {"14", {GroupMismatch}},
        {"13 1C", {GroupMismatch}},
        {"52 03 12 01 FF", {NotUtf8, {{"Hello", "device_id"}, body}}},
    };
    for (const auto& [bytes, error] : cases) {
        const auto frame = decode_message<Frame>(spaced_hex(bytes));
        ASSERT_FALSE(frame) << bytes;
        EXPECT_TRUE(frame.error() == error) << bytes;
    }
}

TEST(Decoding, SkipsGroupsOnlyWithinTheDepthBudget) {
    const auto nested = [](std::size_t depth) {
        Bytes bytes(depth, 0x13);
        bytes.resize(2 * depth, 0x14);
        return decode_message<Frame>(bytes);
    };
    EXPECT_TRUE(nested(100));
    EXPECT_EQ(nested(101).error().kind, DepthExceeded);
}

TEST(Decoding, PeeksAtTheBodyKindThatDecodingWouldGive) {
    constexpr std::size_t hello = 0;
    constexpr std::size_t hello_ack = 1;
    constexpr std::size_t ack = 2;
    Bytes deep_groups(101, 0x13);
    deep_groups.resize(202, 0x14);
    const std::pair<Bytes, std::optional<std::size_t>> cases[] = {
        {spaced_hex(""), std::nullopt},
        {spaced_hex("08 01"), std::nullopt},
        {spaced_hex("52 00"), hello},
        // The last member counts, whatever lies around it.
        {spaced_hex("52 00 5A 00"), hello_ack},
        {spaced_hex("52 00 08 01 62 00"), ack},
        {spaced_hex("10 01 13 08 01 14 52 00"), hello},
        // Contents are not read, so a body that fails inside still has its kind.
        {spaced_hex("52 02 12 02"), hello},
        {spaced_hex("52 03 12 01 FF"), hello},
        // The frame's own fields are.
        {spaced_hex("52 01"), std::nullopt},
        {spaced_hex("52 00 08"), std::nullopt},
        {spaced_hex("0A 00 52 00"), std::nullopt},
        {spaced_hex("50 00"), std::nullopt},
        {spaced_hex("52 00 14"), std::nullopt},
        {deep_groups, std::nullopt},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(peek_body_kind(bytes), kind) << ::testing::PrintToString(bytes);
        const auto frame = decode_message<Frame>(bytes);
        if (frame) {
            EXPECT_EQ(frame->body ? std::optional(frame->body->index()) : std::nullopt, kind);
        }
    }
}

TEST(Utf8, FindsABadSequenceAtEveryOffset) {
    const std::pair<const char*, bool> cases[] = {
        {"\xC2\x80", true},      {"\xED\x9F\xBF", true},      {"\xF4\x8F\xBF\xBF", true},
        {"\x80", false},         {"\xC1\xBF", false},         {"\xE0\x9F\xBF", false},
        {"\xED\xA0\x80", false}, {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x90\x80\x80", false},
        {"\xE2\x82", false},
    };
    for (const auto& [sequence, valid] : cases) {
        for (std::size_t before = 0; before < 70; ++before) {
            for (const std::size_t after : {0, 3, 40}) {
                const auto padded = std::string(before, 'a') + sequence + std::string(after, 'a');
                ASSERT_EQ(is_valid_utf8(padded), valid) << before << ' ' << after;
            }
        }
    }
}

TEST(Enums, AreFoundByTheirExactProtoName) {
    EXPECT_EQ(from_proto_name<ErrorCode>("ERROR_CODE_OUTCOME_UNKNOWN"), ErrorCode::OutcomeUnknown);
    EXPECT_FALSE(from_proto_name<ErrorCode>("OutcomeUnknown"));
}

TEST(ReadableText, ShowsEveryKindOfValue) {
    EXPECT_EQ(text(Frame{3}), "Frame { seq: 3, body: None }");
    EXPECT_EQ(text(LocalRequest{5, LocalStatusRequest{}}),
              "LocalRequest { id: 5, body: Some(Status(LocalStatusRequest)) }");
    EXPECT_EQ(text(SessionOpen{{1, 254}, UINT64_MAX}),
              "SessionOpen { logical_session_id: [1, 254], "
              "previous_generation: 18446744073709551615 }");
    EXPECT_EQ(text(StartAgent{.target = start_agent::TabId{"t"}}),
              R"(StartAgent { engine: "", first_prompt: "", target: Some(TabId("t")) })");
    EXPECT_EQ(text(HookStatus{}), "HookStatus { profiles: [] }");
    EXPECT_TRUE(text(InstallHooks{HookEngine::Codex}).contains("engine: Codex,"));
    EXPECT_TRUE(text(InstallHooks{HookEngine{-1}}).contains("engine: -1,"));
    EXPECT_EQ(text(chat_block::Kind{chat_block::Diff{"'\"\\\n\x1b é🦉\u0301\u00a0\u200b"}}),
              R"(Diff("'\"\\\n\)"
              R"(u{1b} é🦉\)"
              R"(u{301}\)"
              R"(u{a0}\)"
              R"(u{200b}"))");

    std::ostream refusing(nullptr);
    EXPECT_FALSE(readable_text(Frame{}, refusing));
}

} // namespace
} // namespace velmor::core::wire
