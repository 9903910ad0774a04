// The bytes here are literal: one generator serves both sides, so a round trip would hide its
// mistakes.

#include "VelmorCoreFFI/Runtime/CallForms.h"

#include "../core/spaced_hex.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace velmor {
namespace {

using core::spaced_hex;
using Kind = BindingInternalError::Kind;

CallBuffer buffer(const std::string& hex) {
    return copyToCore(spaced_hex(hex));
}

template <class T>
Bytes lowered(const T& value) {
    const ReceivedBuffer received(FfiConverter<T>::lower(value));
    return {received.bytes().begin(), received.bytes().end()};
}

template <class T>
T lifted(const std::string& hex) {
    return FfiConverter<T>::lift(buffer(hex));
}

template <class T>
void expectEncoding(const T& value, const std::string& hex) {
    EXPECT_EQ(lowered(value), spaced_hex(hex));
    EXPECT_TRUE(lifted<T>(hex) == value) << hex;
}

template <class Error = BindingInternalError, class Call>
Error thrownBy(Call call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("nothing was thrown");
}

auto failingWith(std::int8_t code, CallBuffer error) {
    return [=](CallStatus* status) { *status = {code, error}; };
}

TEST(Converters, EncodeEveryKindOfValue) {
    expectEncoding<std::string>("abc", "61 62 63");
    expectEncoding<std::string>("", "");
    expectEncoding<Bytes>({0xAA, 0xBB}, "00 00 00 02 AA BB");
    expectEncoding<std::optional<std::uint64_t>>({}, "00");
    expectEncoding<std::optional<std::uint64_t>>(5, "01 00 00 00 00 00 00 00 05");
    expectEncoding<std::vector<std::string>>({"a", "bc"},
                                             "00 00 00 02 00 00 00 01 61 00 00 00 02 62 63");
    expectEncoding(ErrorCode::stale, "00 00 00 04");
    expectEncoding<StartAgentTarget>(StartAgentTarget::TabId{"t"}, "00 00 00 02 00 00 00 01 74");
    expectEncoding<LocalRequestBody>(LocalRequestBody::TamloUpdate{}, "00 00 00 07");
    expectEncoding(TerminalScroll{.epoch = 1, .attachmentId = 2, .lines = -4096},
                   "00 00 00 00  00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02  FF FF F0 00");
    expectEncoding(ChatItem{.itemId = "i",
                            .revision = 2,
                            .itemIndex = 3,
                            .at = "t",
                            .kind = ChatItemKind::User{{.text = "u"}},
                            .blocks = {{.kind = ChatBlockKind::ToolReference{"r"}}, {}}},
                   "00 00 00 01 69  00 00 00 00 00 00 00 02  00 00 00 00 00 00 00 03 "
                   "00 00 00 01 74  01 00 00 00 01 00 00 00 01 75 "
                   "00 00 00 02  01 00 00 00 04 00 00 00 01 72  00");
}

TEST(Converters, ReadLenientlyAndRepairTextBothWays) {
    EXPECT_TRUE(lifted<ClientPresence>("02").foreground);
    EXPECT_EQ(lifted<std::string>("FF FE"), "\uFFFD\uFFFD");
    EXPECT_EQ(lifted<std::string>("61 62 63 64 65 66 67 68 69 F0 9F 98 80 F0 9F 98 21 E2 82"),
              "abcdefghi\U0001F600\uFFFD!\uFFFD");
    EXPECT_EQ(lifted<BrowseDir>("00 00 00 03 ED A0 80").path, "\uFFFD\uFFFD\uFFFD");
    // ASCII is checked a word at a time: a stray byte in a short text, at the end of one word, and
    // just past the last whole word.
    const std::pair<std::string, std::string> paths[] = {
        {"00 00 00 03 61 FF 61", "a\uFFFDa"},
        {"00 00 00 08 61 61 61 61 61 61 61 80", "aaaaaaa\uFFFD"},
        {"00 00 00 09 61 61 61 61 61 61 61 61 FF", "aaaaaaaa\uFFFD"},
        {"00 00 00 0A 61 61 61 61 61 61 61 61 C3 A9", "aaaaaaaa\u00E9"},
    };
    for (const auto& [hex, path] : paths)
        EXPECT_EQ(lifted<BrowseDir>(hex).path, path) << hex;
    EXPECT_EQ(lowered<std::string>("a\xC3"), spaced_hex("61 EF BF BD"));
    EXPECT_EQ(lowered(BrowseDir{"a\xC3"}), spaced_hex("00 00 00 04 61 EF BF BD"));
}

TEST(Converters, RefuseMalformedBuffers) {
    const std::pair<std::string, Kind> cases[] = {
        {"", Kind::bufferOverflow},
        {"00 00 00 01 01 00 00 00 01 00 00 00 02 61", Kind::bufferOverflow},
        {"FF FF FF FF", Kind::bufferOverflow},
        {"7F FF FF FF 00", Kind::bufferOverflow},
        {"00 00 00 01 02", Kind::unexpectedOptionalTag},
        {"00 00 00 01 01 00 00 00 00", Kind::unexpectedEnumCase},
        {"00 00 00 01 01 00 00 00 06", Kind::unexpectedEnumCase},
        {"00 00 00 01 00 00", Kind::incompleteData},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(thrownBy([&] { lifted<std::vector<ChatBlock>>(each.first); }).kind, each.second)
            << each.first;
    }
}

TEST(CoreCall, TurnsEachStatusIntoItsError) {
    const auto call = [](std::int8_t code, CallBuffer error) {
        return [=] { throwingCall<void, FfiError>(failingWith(code, error)); };
    };
    const auto refusal = thrownBy<CoreError<FfiError>>(call(1, buffer("00 00 00 02")));
    EXPECT_EQ(refusal.code, FfiError::InvalidInput);
    EXPECT_EQ(refusal.errorDescription(), "VelmorCoreFFI.FfiError.InvalidInput");
    EXPECT_EQ(thrownBy(call(1, buffer("00 00 00 09"))).kind, Kind::unexpectedEnumCase);
    EXPECT_EQ(thrownBy([] { makeCoreCall(failingWith(1, buffer("00"))); }).kind,
              Kind::unexpectedCallError);

    const auto panic = thrownBy(call(2, buffer("6F 68 FF")));
    EXPECT_EQ(panic.kind, Kind::corePanic);
    EXPECT_EQ(panic.errorDescription(), "oh\uFFFD");
    EXPECT_EQ(thrownBy(call(2, {})).errorDescription(), "The core panicked");
    EXPECT_EQ(thrownBy(call(2, {1, 1, nullptr})).errorDescription(), "");

    std::uint8_t mustNotBeFreed = 0;
    EXPECT_EQ(thrownBy(call(7, {1, 1, &mustNotBeFreed})).kind, Kind::unexpectedCallStatusCode);
}

// No allocator could meet these sizes; the core refuses them through the status, as it does sizes
// beyond the largest integer, instead of stopping the process.
TEST(CoreCall, SeesEveryImpossibleBufferSizeRefused) {
    const std::uint64_t sizes[] = {(std::uint64_t{1} << 47) + 1, std::uint64_t{1} << 60,
                                   std::uint64_t{1} << 63, ~std::uint64_t{0}};
    for (const std::uint64_t size : sizes) {
        const auto allocation = thrownBy([&] {
            makeCoreCall(
                [&](CallStatus* status) { return velmor_core_buffer_alloc(size, status); });
        });
        EXPECT_EQ(allocation.kind, Kind::corePanic);
        EXPECT_EQ(allocation.errorDescription(), "capacity overflow") << size;
        const auto growth = thrownBy([&] {
            makeCoreCall([&](CallStatus* status) {
                return velmor_core_buffer_reserve(buffer("01"), size - 1, status);
            });
        });
        EXPECT_EQ(growth.errorDescription(), "capacity overflow") << size;
    }
}

TEST(CoreCallDeathTest, StopsWhereNoErrorCanBeThrown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(makeCoreCall(failingWith(3, {})), "Cancellation not supported yet");
    EXPECT_DEATH(plainCall<void>(failingWith(2, buffer("6F 68"))), "RuntimeTests.cpp.*: oh");
    EXPECT_DEATH(plainCall<ErrorCode>([](CallStatus*) { return buffer("00 00 00 00"); }),
                 "Raw enum value doesn't match any cases");
}

TEST(Records, EqualityAndHashingTellEveryDifference) {
    const std::vector<FrameBody> bodies = {
        FrameBody::TamloUpdate{},
        FrameBody::UpdateDaemon{},
        InstallHooks{.profilePath = "p"},
        UninstallHooks{.profilePath = "p"},
        MediaPage{},
        MediaPage{.nextAfterId = ""},
        MediaPage{.assets = {{.sha256 = {1}}}},
        MediaPage{.assets = {{.sha256 = {2}}}},
        RepoDiff{.workspaceId = "a"},
        RepoDiff{.path = "a"},
        TerminalHistory{},
        TerminalHistory{.complete = false},
    };
    std::unordered_set<std::size_t> hashes;
    for (const FrameBody& body : bodies) {
        EXPECT_EQ(std::ranges::count(bodies, body), 1);
        EXPECT_EQ(std::hash<FrameBody>()(body), std::hash<FrameBody>()(FrameBody(body)));
        hashes.insert(std::hash<FrameBody>()(body));
    }
    EXPECT_EQ(hashes.size(), bodies.size());
}

} // namespace
} // namespace velmor
