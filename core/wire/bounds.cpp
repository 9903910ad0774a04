#include "wire/bounds.h"

#include "base/utf8.h"
#include "wire/tables.h"

#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace velmor::core::wire {
namespace {

constexpr std::size_t summary_max = 140;
constexpr std::size_t name_max = 255;
constexpr std::size_t text_max = 256;
constexpr std::size_t path_max = 4096;
constexpr std::size_t host_picture_max = 256 * 1024;
constexpr std::size_t hook_profiles_max = 32;
constexpr std::size_t usage_accounts_max = 64;
constexpr std::size_t usage_profiles_max = 32;
constexpr std::size_t usage_windows_max = 16;

struct CodePointRange {
    char32_t first;
    char32_t last;
};

/// Categories Cc and Cf. Spelled out, so that both ends agree whatever Unicode version they have.
/// The line and paragraph separators are not among them, and stay out: a peer that holds to this
/// set may send them, and a body that failed here would be refused whole, the host's greeting
/// with its name. The phone's own rules for what it shows take them for the line breaks they are.
constexpr CodePointRange control_and_format[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool is_control_or_format(char32_t character) {
    const auto* range =
        std::ranges::lower_bound(control_and_format, character, {}, &CodePointRange::last);
    return range != std::end(control_and_format) && range->first <= character;
}

bool is_free_text(std::string_view text, std::size_t bound) {
    if (text.size() > bound)
        return false;
    while (!text.empty()) {
        if (is_control_or_format(take_code_point(text)))
            return false;
    }
    return true;
}

Result<> require(bool holds, std::string_view label) {
    if (holds)
        return {};
    return fail({.kind = VelmorError::WireBodyBound, .bound = label});
}

Result<> at_most(const auto& text_or_list, std::size_t bound, std::string_view label) {
    return require(text_or_list.size() <= bound, label);
}

template <WireEnum Enum>
bool is_specified(Enum value) {
    return is_named(value) && value != Enum::Unspecified;
}

bool is_protocol_range(std::uint32_t min, std::uint32_t max) {
    return min == 0 ? max == 0 : min <= max;
}

Result<> check_optional_digest(const Bytes& digest) {
    return require(digest.empty() || digest.size() == SHA256_DIGEST_LENGTH, "digest length");
}

bool is_digest_of(const Bytes& digest, const Bytes& content) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> actual{};
    return SHA256(content.data(), content.size(), actual.data()) &&
           std::ranges::equal(digest, actual);
}

/// What `check` gives for the kinds without an overload below, which have no bounds.
struct Unbounded {
    operator Result<>() const { return {}; }
};

Unbounded check(const auto&) {
    return {};
}

// The phone shows these facts in the host's row and keeps them with the paired host, so a host
// can neither pad them nor hide characters in them, in a greeting or in a catalog. The picture's
// digest is checked where the phone acts on it, in the catalog.
Result<> check_texts(const Machine& machine) {
    VELMOR_TRY(bounded_control_free_text(machine.model_name, name_max, "peer machine model name"));
    VELMOR_TRY(bounded_control_free_text(machine.model_identifier, name_max,
                                         "peer machine model identifier"));
    VELMOR_TRY(bounded_control_free_text(machine.chip, name_max, "peer machine chip"));
    return bounded_control_free_text(machine.memory, name_max, "peer machine memory");
}

Result<> check(const Hello& hello) {
    return at_most(hello.client_version, text_max, "client version");
}

Result<> check(const HelloAck& ack) {
    VELMOR_TRY(at_most(ack.daemon_version, text_max, "daemon version"));
    return ack.host && ack.host->peer ? validate_peer(*ack.host->peer) : Result<>{};
}

Result<> check(const Ack& ack) {
    return at_most(ack.status_message, text_max, "ack status message");
}

Result<> check(const Error& error) {
    VELMOR_TRY(require(is_named(error.incompatible_reason), "incompatible reason"));
    VELMOR_TRY(
        require(is_protocol_range(error.supported_protocol_min, error.supported_protocol_max),
                "error protocol range"));
    VELMOR_TRY(at_most(error.local_version, text_max, "local version"));
    VELMOR_TRY(at_most(error.remote_version, text_max, "remote version"));
    return at_most(error.maintenance_update_command, text_max, "maintenance update command");
}

Result<> check(const CatalogSnapshot& snapshot) {
    return validate_catalog_snapshot(snapshot);
}

Result<> check(const CatalogEvent& event) {
    return event.snapshot ? check(*event.snapshot) : Result<>{};
}

Result<> check(const HookStatus& status) {
    VELMOR_TRY(at_most(status.profiles, hook_profiles_max, "hook profile count"));
    for (const HookProfile& profile : status.profiles) {
        VELMOR_TRY(require(is_specified(profile.engine), "hook engine"));
        VELMOR_TRY(require(is_specified(profile.state), "hook install state"));
        VELMOR_TRY(validate_profile_path(profile.profile_path));
        VELMOR_TRY(at_most(profile.engine_version, text_max, "hook engine version"));
        VELMOR_TRY(at_most(profile.detail, text_max, "hook detail"));
    }
    return {};
}

Result<> check_hook_request(HookEngine engine, std::string_view profile_path) {
    VELMOR_TRY(require(is_specified(engine), "hook engine"));
    return validate_profile_path(profile_path);
}

Result<> check(const InstallHooks& request) {
    return check_hook_request(request.engine, request.profile_path);
}

Result<> check(const UninstallHooks& request) {
    return check_hook_request(request.engine, request.profile_path);
}

Result<> check(const Attention& item) {
    VELMOR_TRY(require(is_named(item.kind) && is_named(item.event_class), "attention kind"));
    VELMOR_TRY(at_most(item.request_id, text_max, "attention request id"));
    VELMOR_TRY(at_most(item.pane_id, text_max, "attention pane id"));
    VELMOR_TRY(at_most(item.tool, text_max, "attention tool"));
    VELMOR_TRY(
        at_most(item.approval_engine_version, text_max, "attention approval engine version"));
    const bool awaits_decision =
        item.event_class == AttentionEventClass::PermissionRequest && !item.request_id.empty();
    return require(!awaits_decision || (!item.pane_id.empty() && item.epoch != 0),
                   "attention decision route");
}

Result<> check(const AttentionEvent& event) {
    return event.attention ? check(*event.attention) : Result<>{};
}

Result<> check(const Decision& decision) {
    VELMOR_TRY(at_most(decision.request_id, text_max, "decision request id"));
    VELMOR_TRY(at_most(decision.pane_id, text_max, "decision pane id"));
    VELMOR_TRY(
        require(!decision.request_id.empty() && !decision.pane_id.empty() && decision.epoch != 0,
                "decision route"));
    return require(is_specified(decision.behavior), "decision behavior");
}

Result<> check(const HostImage& image) {
    VELMOR_TRY(at_most(image.png, host_picture_max, "host picture size"));
    if (image.png.empty())
        return check_optional_digest(image.sha256);
    return require(is_digest_of(image.sha256, image.png), "host picture digest");
}

Result<> check(const UsageReading& reading) {
    VELMOR_TRY(at_most(reading.windows, usage_windows_max, "usage window count"));
    VELMOR_TRY(at_most(reading.message, text_max, "usage message"));
    VELMOR_TRY(at_most(reading.source, text_max, "usage source"));
    for (const LimitWindow& window : reading.windows)
        VELMOR_TRY(at_most(window.label, text_max, "usage window label"));
    return reading.block ? at_most(reading.block->reason, summary_max, "usage block reason")
                         : Result<>{};
}

Result<> check(const UsageAccount& account) {
    VELMOR_TRY(at_most(account.profiles, usage_profiles_max, "usage profile count"));
    VELMOR_TRY(at_most(account.label, text_max, "usage label"));
    VELMOR_TRY(at_most(account.plan, text_max, "usage plan"));
    VELMOR_TRY(at_most(account.email, text_max, "usage email"));
    return account.reading ? check(*account.reading) : Result<>{};
}

Result<> check(const TamloState& tamlo) {
    VELMOR_TRY(at_most(tamlo.installed_version, text_max, "tamlo installed version"));
    VELMOR_TRY(at_most(tamlo.floor, text_max, "tamlo floor"));
    return at_most(tamlo.update_command, text_max, "tamlo update command");
}

/// Each revision must name a workspace of the catalog, and no workspace may have two.
Result<> check_repo_revisions(const CatalogSnapshot& snapshot) {
    if (snapshot.workspace_repo_revisions.empty())
        return {};
    std::unordered_set<std::string_view> unclaimed(snapshot.workspaces.size());
    for (const Workspace& workspace : snapshot.workspaces)
        unclaimed.insert(workspace.workspace_id);
    for (const WorkspaceRepoRevision& entry : snapshot.workspace_repo_revisions) {
        VELMOR_TRY(at_most(entry.workspace_id, text_max, "workspace repo revision id"));
        VELMOR_TRY(require(!entry.workspace_id.empty() && unclaimed.erase(entry.workspace_id) == 1,
                           "workspace repo revision ids"));
    }
    return {};
}

} // namespace

Result<> validate_body_bounds(const frame::Body& body) {
    return std::visit([](const auto& message) -> Result<> { return check(message); }, body);
}

bool body_kind_has_bounds(std::size_t kind) {
    static constexpr auto bounded = []<class... Kinds>(std::type_identity<std::variant<Kinds...>>) {
        return std::array{
            !std::same_as<decltype(check(std::declval<const Kinds&>())), Unbounded>...};
    }(std::type_identity<frame::Body>{});
    return kind < bounded.size() && bounded[kind];
}

Result<> validate_catalog_snapshot(const CatalogSnapshot& snapshot) {
    if (snapshot.host && snapshot.host->peer) {
        const Peer& peer = *snapshot.host->peer;
        VELMOR_TRY(validate_peer(peer));
        if (peer.machine)
            VELMOR_TRY(check_optional_digest(peer.machine->image_sha256));
    }
    VELMOR_TRY(at_most(snapshot.usage_accounts, usage_accounts_max, "usage account count"));
    VELMOR_TRY(check_repo_revisions(snapshot));
    for (const UsageAccount& account : snapshot.usage_accounts)
        VELMOR_TRY(check(account));
    if (snapshot.hooks)
        VELMOR_TRY(check(*snapshot.hooks));
    if (snapshot.daemon)
        VELMOR_TRY(validate_daemon_status(*snapshot.daemon));
    if (snapshot.tamlo)
        VELMOR_TRY(check(*snapshot.tamlo));
    for (const Attention& item : snapshot.attention)
        VELMOR_TRY(check(item));
    for (const Pane& pane : snapshot.panes) {
        if (pane.hook_profile_path)
            VELMOR_TRY(validate_profile_path(*pane.hook_profile_path));
    }
    return {};
}

Result<> validate_peer(const Peer& peer) {
    VELMOR_TRY(
        require(peer_hostname_bound_holds(peer.verified_hostname), "peer verified hostname"));
    VELMOR_TRY(bounded_control_free_text(peer.os_user, name_max, "peer os user"));
    VELMOR_TRY(
        bounded_control_free_text(peer.operating_system, summary_max, "peer operating system"));
    VELMOR_TRY(bounded_control_free_text(peer.architecture, summary_max, "peer architecture"));
    VELMOR_TRY(bounded_control_free_text(peer.app_version, text_max, "peer app version"));
    VELMOR_TRY(require(peer_path_bound_holds(peer.inbox_root.size()), "peer inbox root"));
    VELMOR_TRY(require(peer_path_bound_holds(peer.media_root.size()), "peer media root"));
    VELMOR_TRY(bounded_control_free_text(peer.nickname, name_max, "peer nickname"));
    return peer.machine ? check_texts(*peer.machine) : Result<>{};
}

Result<> validate_daemon_status(const DaemonStatus& status) {
    VELMOR_TRY(require(is_named(status.compatibility) && is_named(status.mismatch_reason),
                       "daemon compatibility"));
    VELMOR_TRY(require(is_protocol_range(status.peer_protocol_min, status.peer_protocol_max),
                       "daemon protocol range"));
    VELMOR_TRY(at_most(status.daemon_version, text_max, "daemon status version"));
    VELMOR_TRY(at_most(status.latest_version, text_max, "daemon latest version"));
    VELMOR_TRY(at_most(status.peer_version, text_max, "daemon peer version"));
    return at_most(status.maintenance_update_command, text_max, "daemon maintenance command");
}

Result<> validate_profile_path(std::string_view path) {
    const bool absolute = path.size() <= path_max && path.starts_with('/') && !path.contains('\0');
    const auto has_dot_part = [path] {
        return path.contains("/./") || path.contains("/../") || path.ends_with("/.") ||
               path.ends_with("/..");
    };
    return require(absolute && !has_dot_part(), "hook profile path");
}

Result<> bounded_control_free_text(std::string_view text, std::size_t bound,
                                   std::string_view label) {
    return require(is_free_text(text, bound), label);
}

bool peer_hostname_bound_holds(std::string_view hostname) {
    return is_free_text(hostname, name_max);
}

bool peer_path_bound_holds(std::size_t length) {
    return length <= path_max;
}

} // namespace velmor::core::wire
