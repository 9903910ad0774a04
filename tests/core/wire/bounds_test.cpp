#include "wire/bounds.h"
#include "wire/protocol_range.h"

#include "../spaced_hex.h"

#include <gtest/gtest.h>

namespace velmor::core::wire {
namespace {

/// The label of the bound that `body` breaks, or empty.
std::string_view broken(const frame::Body& body) {
    const auto result = validate_body_bounds(body);
    return result ? std::string_view() : result.error().bound;
}

/// Grows `field`, which lies within `message`, to its bound and then past it.
template <class Field>
void expect_bound(const auto& message, Field& field, std::size_t bound, std::string_view label,
                  typename Field::value_type filler = {}) {
    const Field original = field;
    field.resize(bound, filler);
    EXPECT_EQ(broken(message), "") << label;
    field.push_back(filler);
    EXPECT_EQ(broken(message), label);
    field = original;
}

const HookProfile hook_profile{HookEngine::Claude, "/a", HookInstallState::Installed};

TEST(Bounds, HoldAtTheirLimitAndBreakOneBeyond) {
    CatalogSnapshot catalog{.host = Host{.peer = Peer{}},
                            .tamlo = TamloState{},
                            .attention = {Attention{}},
                            .hooks = HookStatus{{hook_profile}},
                            .daemon = DaemonStatus{}};
    expect_bound(catalog, catalog.usage_accounts, 64, "usage account count");
    expect_bound(catalog, catalog.hooks->profiles, 32, "hook profile count", hook_profile);

    UsageAccount& account = catalog.usage_accounts.emplace_back();
    account.reading = UsageReading{.block = UsageBlock{}};
    expect_bound(catalog, account.profiles, 32, "usage profile count");
    expect_bound(catalog, account.reading->windows, 16, "usage window count");

    Peer& peer = *catalog.host->peer;
    Machine& machine = peer.machine.emplace();
    const std::tuple<std::string&, std::size_t, const char*> texts[]{
        {machine.model_name, 255, "peer machine model name"},
        {machine.model_identifier, 255, "peer machine model identifier"},
        {machine.chip, 255, "peer machine chip"},
        {machine.memory, 255, "peer machine memory"},
        {peer.verified_hostname, 255, "peer verified hostname"},
        {peer.os_user, 255, "peer os user"},
        {peer.nickname, 255, "peer nickname"},
        {peer.operating_system, 140, "peer operating system"},
        {peer.architecture, 140, "peer architecture"},
        {peer.app_version, 256, "peer app version"},
        {peer.media_root, 4096, "peer media root"},
        {account.email, 256, "usage email"},
        {account.reading->windows.emplace_back().label, 256, "usage window label"},
        {account.reading->block->reason, 140, "usage block reason"},
        {catalog.hooks->profiles[0].profile_path, 4096, "hook profile path"},
        {catalog.daemon->peer_version, 256, "daemon peer version"},
        {catalog.tamlo->floor, 256, "tamlo floor"},
        {catalog.attention[0].tool, 256, "attention tool"},
    };
    for (const auto& [text, bound, label] : texts)
        expect_bound(catalog, text, bound, label, 'a');
}

TEST(Bounds, NameTheFirstRuleThatIsBroken) {
    const Host spoofed{.peer = Peer{.nickname = "a\u200b"}};
    const Host short_digest{.peer = Peer{.machine = Machine{.image_sha256 = Bytes(31)}}};
    const auto revisions = [](std::vector<WorkspaceRepoRevision> entries) {
        return CatalogSnapshot{.workspaces = {{"w"}, {"w"}, {""}},
                               .workspace_repo_revisions = std::move(entries)};
    };
    const Bytes digest_of_abc = spaced_hex("BA 78 16 BF 8F 01 CF EA 41 41 40 DE 5D AE 22 23 "
                                           "B0 03 61 A3 96 17 7A 9C B4 10 FF 61 F2 00 15 AD");
    const std::pair<frame::Body, std::string_view> cases[]{
        {Hello{.client_version = std::string(257, 'a')}, "client version"},
        {HelloAck{.host = spoofed}, "peer nickname"},
        {Ack{.status_message = std::string(257, 'a')}, "ack status message"},
        {Error{.incompatible_reason = IncompatibleReason{-1}}, "incompatible reason"},
        {Error{.supported_protocol_max = 3}, "error protocol range"},
        {CatalogEvent{
             CatalogSnapshot{.host = spoofed, .usage_accounts = std::vector<UsageAccount>(65)}},
         "peer nickname"},
        // A machine's digest counts in a catalog, but not in a greeting; its texts count in both.
        {CatalogSnapshot{.host = short_digest}, "digest length"},
        {HelloAck{.host = short_digest}, ""},
        {HelloAck{.host = Host{.peer = Peer{.machine = Machine{.model_name = "Mac\u202emini"}}}},
         "peer machine model name"},
        {HelloAck{.host = Host{.peer = Peer{.machine = Machine{.memory = "64\aGB"}}}},
         "peer machine memory"},
        {CatalogSnapshot{.daemon = DaemonStatus{.compatibility = DaemonCompatibility{-1}}},
         "daemon compatibility"},
        {CatalogSnapshot{.daemon = DaemonStatus{.peer_protocol_min = 11, .peer_protocol_max = 10}},
         "daemon protocol range"},
        {revisions({{"w"}}), ""},
        {revisions({{"w"}, {"w"}}), "workspace repo revision ids"},
        {revisions({{"x"}}), "workspace repo revision ids"},
        {revisions({{""}}), "workspace repo revision ids"},
        {revisions({{std::string(257, 'a')}}), "workspace repo revision id"},
        {HookStatus{{{HookEngine::Codex, "/"}}}, "hook install state"},
        {InstallHooks{HookEngine{3}, "/"}, "hook engine"},
        {UninstallHooks{HookEngine::Codex, "/a/../b"}, "hook profile path"},
        {AttentionEvent{Attention{.event_class = AttentionEventClass{3}}}, "attention kind"},
        {AttentionEvent{Attention{.request_id = "r"}}, ""},
        {AttentionEvent{Attention{.pane_id = "p",
                                  .request_id = "r",
                                  .event_class = AttentionEventClass::PermissionRequest}},
         "attention decision route"},
        {Decision{"", "p", 1}, "decision route"},
        {Decision{"r", "p", 1}, "decision behavior"},
        {Decision{"r", "p", 1, DecisionBehavior::Deny}, ""},
        {HostImage{digest_of_abc, {'a', 'b', 'c'}}, ""},
        {HostImage{digest_of_abc, {'a', 'b', 'd'}}, "host picture digest"},
        {HostImage{Bytes(31), {}}, "digest length"},
        {HostImage{{}, Bytes(262'145)}, "host picture size"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(broken(each.first), each.second) << "case " << &each - cases;
}

TEST(Bounds, KeepHiddenCharactersOutOfShownText) {
    for (const char* text : {"\t", "\x7f", "\u00ad", "a\u200f", "\ufeff", "\U000e007f"})
        EXPECT_FALSE(peer_hostname_bound_holds(text)) << text;
    // The separators of lines and paragraphs pass as well: peers hold to exactly this set.
    for (const char* text :
         {"", " ~", "\u00a0", "\u2065", "🦉", "\U000e0080", "a\u2028b", "a\u2029b"})
        EXPECT_TRUE(peer_hostname_bound_holds(text)) << text;
}

TEST(Bounds, KeepProfilePathsAbsoluteAndDirect) {
    for (const char* path : {"/", "/a//b", "/a/b/", "/a/.b", "/a/..b", "/..."})
        EXPECT_TRUE(validate_profile_path(path)) << path;
    for (const char* path : {"", "a/b", "/a/./b", "/a/../b", "/.", "/.."})
        EXPECT_FALSE(validate_profile_path(path)) << path;
    EXPECT_FALSE(validate_profile_path({"/a\0b", 4}));
}

TEST(ProtocolRange, AHostRefusesAGreetingWithATypedError) {
    using enum IncompatibleReason;
    const auto answer = [](std::uint32_t version, std::uint32_t min, std::uint32_t max) {
        return validate_hello(
            7, {.version = version, .supported_protocol_min = min, .supported_protocol_max = max});
    };
    const auto refusal = [](IncompatibleReason reason, const char* message) {
        return Frame{0, Error{7, ErrorCode::Incompatible, message, reason, 10, 10}};
    };
    EXPECT_FALSE(answer(10, 0, 0));
    EXPECT_TRUE(answer(9, 9, 11) == refusal(AppTooOld, "client protocol range is too old"));
    EXPECT_TRUE(answer(11, 10, 12) == refusal(DaemonTooOld, "daemon protocol range is too old"));
    EXPECT_TRUE(answer(10, 12, 11) == refusal(InvalidSupportedRange, "invalid protocol range"));
    EXPECT_TRUE(answer(9, 0, 0) == refusal(ProtocolVersion, "invalid protocol range"));
}

} // namespace
} // namespace velmor::core::wire
