// The bytes here are literal: one generator serves both sides, so a round trip would hide its
// mistakes.

#include "ffi/exports/call_frame.h"
#include "ffi/guards/session_continuity.h"

#include "../spaced_hex.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmor::core::ffi {
namespace {

CallBuffer argument(const std::string& hex) {
    return OwnedBuffer::copy_of(spaced_hex(hex)).release();
}

Bytes take(CallBuffer buffer) {
    const OwnedBuffer owned(buffer);
    return {owned.bytes().begin(), owned.bytes().end()};
}

bool is_zero(CallBuffer buffer) {
    return buffer.capacity == 0 && buffer.len == 0 && !buffer.data;
}

/// The text of a call that must have ended with code 2. Readies the status for the next call.
std::string panic_text(CallStatus& status) {
    EXPECT_EQ(status.code, 2);
    return std::string(text_of(take(std::exchange(status, {}).error_buf)));
}

TEST(BufferFunctions, AllocateCopyAndGrow) {
    CallStatus status{};
    CallBuffer buffer = velmor_core_buffer_alloc(16, &status);
    EXPECT_EQ(buffer.capacity, 16u);
    EXPECT_EQ(take(buffer), Bytes(16));

    const CallBuffer empty = velmor_core_buffer_from_bytes({0, nullptr}, &status);
    EXPECT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.capacity, 0u);
    velmor_core_buffer_free(empty, &status);
    velmor_core_buffer_free({}, &status);
    EXPECT_EQ(take(velmor_core_buffer_reserve(empty, 4, &status)), Bytes());

    buffer = velmor_core_buffer_reserve(argument("01 02"), 1000, &status);
    EXPECT_GE(buffer.capacity, 1002u);
    const CallBuffer same = velmor_core_buffer_reserve(buffer, 1000, &status);
    EXPECT_EQ(same.data, buffer.data);
    EXPECT_EQ(take(same), (Bytes{1, 2}));
    EXPECT_EQ(status.code, 0);
}

TEST(BufferFunctions, ReuseTheStorageOfAReleasedBufferAndClaimOnlyWhatWasAskedFor) {
    CallStatus status{};
    const Bytes larger(70'000, 1);
    const Bytes smaller(65'000, 2);
    const CallBuffer first = velmor_core_buffer_from_bytes({70'000, larger.data()}, &status);
    const std::uint8_t* const storage = first.data;
    velmor_core_buffer_free(first, &status);
    // The allocator would hand the storage out here, had it been given back.
    void* const elsewhere = std::malloc(70'000);

    CallBuffer next = velmor_core_buffer_from_bytes({65'000, smaller.data()}, &status);
    EXPECT_EQ(next.data, storage);
    std::free(elsewhere);
    EXPECT_EQ(next.capacity, 65'000u);
    next = velmor_core_buffer_reserve(next, 10'000, &status);
    EXPECT_GE(next.capacity, 75'000u);
    EXPECT_EQ(take(next), smaller);
    EXPECT_EQ(status.code, 0);
}

// No allocator could meet these, so they are refused before one is asked, however far they are
// from the largest integer.
TEST(BufferFunctions, RefuseEverySizeBeyondTheLargestBuffer) {
    const std::uint64_t sizes[] = {OwnedBuffer::max_capacity + 1, 1ull << 60, 1ull << 63,
                                   (1ull << 63) + 1, ~0ull};
    for (const std::uint64_t size : sizes) {
        CallStatus status{};
        EXPECT_TRUE(is_zero(velmor_core_buffer_alloc(size, &status)));
        EXPECT_EQ(panic_text(status), "capacity overflow") << size;
        EXPECT_TRUE(is_zero(velmor_core_buffer_reserve({}, size, &status)));
        EXPECT_EQ(panic_text(status), "capacity overflow") << size;
        velmor_core_buffer_reserve(argument("01"), size - 1, &status);
        EXPECT_EQ(panic_text(status), "capacity overflow") << size;
    }
}

TEST(BufferFunctions, RefuseBrokenBuffers) {
    CallStatus status{};
    std::uint8_t not_from_the_core = 0;
    velmor_core_buffer_from_bytes({5, nullptr}, &status);
    EXPECT_EQ(panic_text(status), "null ByteView had non-zero length");
    velmor_core_buffer_from_bytes({-1, &not_from_the_core}, &status);
    EXPECT_EQ(panic_text(status), "byte length is negative or overflowed");
    velmor_core_buffer_free({3, 0, nullptr}, &status);
    EXPECT_EQ(panic_text(status), "null CallBuffer had non-zero capacity");
    velmor_core_buffer_free({0, 3, nullptr}, &status);
    EXPECT_EQ(panic_text(status), "null CallBuffer had non-zero length");
    velmor_core_fn_func_decode_frame({1, 2, &not_from_the_core}, &status);
    EXPECT_EQ(panic_text(status), "CallBuffer length exceeds capacity");
}

TEST(Lifting, NamesTheArgumentAndTheCause) {
    const std::string seq = "00 00 00 00 00 00 00 01 ";
    const std::string browse_dir = seq + "00 00 00 0F ";
    const std::string dir_listing = seq + "00 00 00 10 " + seq + "00 00 00 00 ";
    const std::pair<std::string, std::string> cases[] = {
        {"00 00 00", "not enough bytes remaining in buffer (3 < 8)"},
        {seq + "00 00 00 00", "Invalid FrameBody enum value: 0"},
        {seq + "00 00 00 4D", "Invalid FrameBody enum value: 77"},
        {seq + "FF FF FF FF", "Invalid FrameBody enum value: -1"},
        {seq + "00 00 00 18 00 00 00 04", "Invalid HookEngine enum value: 4"},
        {seq + "00 00 00 4C 00", "junk data left in buffer after lifting (count: 1)"},
        {seq + "00 00 00 1C 02 00", "unexpected byte for Boolean"},
        {seq + "00 00 00 0D 02", "unexpected tag byte for Option"},
        {seq + "00 00 00 2A 00 00 00 05 01 02 03", "not enough bytes remaining in buffer (0 < 1)"},
        {browse_dir + "00 00 00 05 61 62 63", "not enough bytes remaining in buffer (3 < 5)"},
        {browse_dir + "FF FF FF FF", "out of range integral type conversion attempted"},
        {browse_dir + "00 00 00 02 C3 28", "invalid utf-8 sequence of 1 bytes from index 0"},
        {browse_dir + "00 00 00 02 61 80", "invalid utf-8 sequence of 1 bytes from index 1"},
        {browse_dir + "00 00 00 03 ED A0 80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {browse_dir + "00 00 00 06 C3 A9 F0 9F 98 28",
         "invalid utf-8 sequence of 3 bytes from index 2"},
        {browse_dir + "00 00 00 02 61 C3", "incomplete utf-8 byte sequence from index 1"},
        {dir_listing + "7F FF FF FF 00 00 00 00 01",
         "not enough bytes remaining in buffer (0 < 4)"},
    };
    for (const auto& [hex, cause] : cases) {
        CallStatus status{};
        EXPECT_TRUE(is_zero(velmor_core_fn_func_encode_frame(argument(hex), &status)));
        EXPECT_EQ(panic_text(status), "Failed to convert arg 'frame':\n" + cause) << hex;
    }
}

TEST(Lifting, ReportsTheFirstMalformedArgumentEvenWhenThereIsAnErrorType) {
    CallStatus status{};
    velmor_core_fn_constructor_clientmediaread_new(argument("00"), argument("00"), &status);
    EXPECT_TRUE(panic_text(status).starts_with("Failed to convert arg 'route':\n"));
    velmor_core_fn_func_encode_local_request(1, argument("00 00 00 0A"), &status);
    EXPECT_EQ(panic_text(status),
              "Failed to convert arg 'body':\nInvalid LocalRequestBody enum value: 10");
}

TEST(Exports, TakeAndGiveRecordsInDeclaredOrder) {
    // A `ChatSend`, whose record begins with the fields that its message has fourth and fifth.
    const std::string record = "00 00 00 00 00 00 00 05  00 00 00 43  00 00 00 01 73 "
                               "00 00 00 00 00 00 00 02  00 00 00 01 70  00 00 00 00 00 00 00 03 "
                               "00 00 00 01 74  00 00 00 01 00 00 00 01 61";
    const std::string wire = "00 00 00 15  08 05 BA 06 10 0A 01 70 10 03 1A 01 74 22 01 73 28 02 "
                             "32 01 61";
    CallStatus status{};
    EXPECT_EQ(take(velmor_core_fn_func_encode_frame(argument(record), &status)), spaced_hex(wire));
    EXPECT_EQ(take(velmor_core_fn_func_decode_frame(argument(wire), &status)), spaced_hex(record));

    const auto install_hooks = argument("00 00 00 08 00 00 00 02 00 00 00 02 2F 70");
    EXPECT_EQ(take(velmor_core_fn_func_encode_local_request(1, install_hooks, &status)),
              spaced_hex("00 00 00 0E  00 00 00 0A 08 01 4A 06 08 01 12 02 2F 70"));
    EXPECT_EQ(status.code, 0);
}

TEST(Exports, WriteAResultInOneAllocationOfItsExactSize) {
    CatalogSnapshot snapshot{
        .tamlo = TamloState{.state = TamloStateValue::Running{{.version = "1.2",
                                                               .capabilities = {"a"}}}},
        .engines = {{.name = "claude", .argv = {"claude", "--resume"}, .approval_verified = true}},
    };
    for (int index = 0; index < 4; ++index) {
        snapshot.panes.push_back({.pane_id = "pane-" + std::to_string(index),
                                  .title = std::string(40, 't'),
                                  .exit = PaneExit{7},
                                  .usage_account_id = "account"});
    }
    const CallBuffer written = Passing<WireFrame>::lower({.seq = 1, .body = std::move(snapshot)});
    EXPECT_GT(written.len, 256u); // The least that a buffer grows to.
    EXPECT_EQ(written.capacity, written.len);
    take(written);
}

TEST(Exports, ReportATypedErrorAsItsCaseWithTheZeroResult) {
    CallStatus status{};
    EXPECT_TRUE(is_zero(velmor_core_fn_func_decode_frame(argument("00 00 00 00"), &status)));
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(take(std::exchange(status, {}).error_buf), spaced_hex("00 00 00 02"));

    const auto terminal = velmor_core_fn_constructor_clientterminalattachment_new(&status);
    EXPECT_EQ(velmor_core_fn_method_clientterminalattachment_attachment_id(terminal, 9, &status),
              0u);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(take(status.error_buf), spaced_hex("00 00 00 03"));
}

/// How a call ended: its code and the bytes that it left in the status, or its result.
struct Ending {
    std::int8_t code;
    Bytes bytes;
    bool operator==(const Ending&) const = default;
};

Ending ending_of(CallStatus& status, CallBuffer result) {
    const CallStatus ended = std::exchange(status, {});
    return ended.code == 0 ? Ending{0, take(result)} : Ending{ended.code, take(ended.error_buf)};
}

Ending ending_of(CallStatus& status, std::uint64_t handle,
                 void (*release)(std::uint64_t, CallStatus*)) {
    if (status.code == 0) {
        release(handle, &status);
        return {0, {}};
    }
    return ending_of(status, CallBuffer{});
}

/// A text argument of two bytes that aren't UTF-8, a C3 that no continuation follows.
CallBuffer ill_formed() {
    return argument("C3 28");
}

CallBuffer text(std::string_view text) {
    return OwnedBuffer::copy_of(bytes_of(text)).release();
}

TEST(BareTexts, ThatArentUtf8AreRefusedAsEachExportSaysBeforeItRuns) {
    CallStatus status{};
    const auto switcher = [&] {
        return velmor_core_fn_constructor_clientharnessswitch_new(text("pane"), 1, &status);
    };
    const auto prepare_switch = [&](CallBuffer source, CallBuffer target, CallBuffer operation) {
        return ending_of(status, velmor_core_fn_method_clientharnessswitch_prepare(
                                     switcher(), source, target, operation, 0, &status));
    };
    const std::string route = "00 00 00 01 70  00 00 00 00 00 00 00 01  00 00 00 01 73 "
                              "00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 00";
    const auto upload = [&](CallBuffer id, CallBuffer name, CallBuffer mime_type) {
        return ending_of(status,
                         velmor_core_fn_constructor_clientmediaupload_new(argument(route), id, name,
                                                                          mime_type, 1, &status),
                         velmor_core_fn_free_clientmediaupload);
    };
    const Ending invalid_input{1, spaced_hex("00 00 00 02")};
    const struct {
        const char* call;
        Ending ending;
        Ending wanted;
    } cases[] = {
        {"a manual code",
         ending_of(status, velmor_core_fn_func_parse_manual_pairing_code(ill_formed(), &status)),
         {1, spaced_hex("00 00 00 05")}},
        {"an invite",
         ending_of(status, velmor_core_fn_func_parse_pairing_payload(ill_formed(), 0, &status)),
         {1, spaced_hex("00 00 00 03")}},
        {"an identity's path",
         ending_of(
             status,
             velmor_core_fn_constructor_deviceidentity_load_or_generate(ill_formed(), &status),
             velmor_core_fn_free_deviceidentity),
         {1, spaced_hex("00 00 00 01")}},
        {"a switch's source", prepare_switch(ill_formed(), text("codex"), text("")), invalid_input},
        {"a switch's engine", prepare_switch(text("s"), ill_formed(), text("")), invalid_input},
        {"a switch's operation", prepare_switch(text("s"), text("codex"), ill_formed()),
         invalid_input},
        {"an upload's id", upload(ill_formed(), text("a.png"), text("image/png")), invalid_input},
        {"an upload's name", upload(text("u"), ill_formed(), text("image/png")), invalid_input},
        {"an upload's type", upload(text("u"), text("a.png"), ill_formed()), invalid_input},
        // The same calls with text that is UTF-8 pass.
        {"a manual code of UTF-8",
         ending_of(status, velmor_core_fn_func_parse_manual_pairing_code(
                               text(" vbd3-MLMB btw5-pe\n"), &status)),
         {0, take(text("VBD3MLMBBTW5PE"))}},
        {"a switch of UTF-8",
         {prepare_switch(text("s"), text("codex"), text("")).code, {}},
         {0, {}}},
        {"an upload of UTF-8", upload(text("u"), text("a.png"), text("image/png")), {0, {}}},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.ending, each.wanted) << each.call;
}

TEST(BareTexts, ThatArentUtf8ElsewhereAnswerAsTextThatMatchesNothing) {
    CallStatus status{};
    // No version to update to: that of an engine that can't be read.
    const CallBuffer version = velmor_core_fn_func_hook_engine_update_version(
        argument("00 00 00 02"), ill_formed(), &status);
    EXPECT_EQ(ending_of(status, version), (Ending{0, spaced_hex("00")}));

    // A terminal attaches to such a pane, and the frame's encoding refuses it later: a refusal to
    // attach would end the whole connection.
    const auto terminal = velmor_core_fn_constructor_clientterminalattachment_new(&status);
    const CallBuffer subscribe = velmor_core_fn_method_clientterminalattachment_begin_subscribe(
        velmor_core_fn_clone_clientterminalattachment(terminal, &status), ill_formed(), 1, 24, 80,
        &status);
    EXPECT_EQ(ending_of(status, subscribe).code, 0);
    velmor_core_fn_free_clientterminalattachment(terminal, &status);

    // A guard made for a pane that isn't UTF-8 refuses every request, as for no pane.
    for (const bool utf8 : {true, false}) {
        const auto projection = velmor_core_fn_constructor_clientchatprojection_new(
            utf8 ? text("pane") : ill_formed(), 1, &status);
        const CallBuffer reload =
            velmor_core_fn_method_clientchatprojection_request_reload(projection, 20, &status);
        EXPECT_EQ(ending_of(status, reload).code, utf8 ? 0 : 1);
    }
}

TEST(Handles, AMethodConsumesItsReferenceHoweverItEnds) {
    auto guard = std::make_shared<ClientSessionContinuity>();
    const std::weak_ptr watched = guard;
    const auto handle = Reference<ClientSessionContinuity>::make_handle(std::move(guard));
    CallStatus status{};
    const auto clone = [&] {
        return velmor_core_fn_clone_clientsessioncontinuity(handle, &status);
    };

    velmor_core_fn_method_clientsessioncontinuity_record_foreground_resume_completion_write(
        clone(), 1, 1, 2, &status);
    EXPECT_EQ(panic_text(status), "Failed to convert arg 'accepted':\nunexpected byte for Boolean");
    velmor_core_fn_method_clientsessioncontinuity_begin_transport(clone(), 0, &status);
    EXPECT_EQ(take(std::exchange(status, {}).error_buf), spaced_hex("00 00 00 02"));

    const auto last = clone();
    EXPECT_EQ(last, handle);
    velmor_core_fn_free_clientsessioncontinuity(handle, &status);
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(take(velmor_core_fn_method_clientsessioncontinuity_command_transport(last, &status)),
              Bytes{0});
    EXPECT_TRUE(watched.expired());
}

TEST(CallFrame, LetsNoExceptionEscape) {
    CallStatus status{};
    EXPECT_EQ(core_call<bool>(&status, []() -> bool { throw std::logic_error("broken"); }), 0);
    EXPECT_EQ(panic_text(status), "broken");
    core_call<void>(&status, [] { throw 7; });
    EXPECT_EQ(panic_text(status), "Unknown panic!");
    EXPECT_DEATH(core_call<void>(&status, [] { throw std::bad_alloc(); }), "");
}

} // namespace
} // namespace velmor::core::ffi
