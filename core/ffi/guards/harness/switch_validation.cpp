#include "ffi/guards/harness/switch_validation.h"

#include "ffi/guards/checks.h"

#include <algorithm>

namespace velmor::core::ffi {
namespace {

using Kind = HarnessSwitchRequestKind;

constexpr std::size_t max_name_bytes = 256;
constexpr std::size_t max_operation_id_bytes = 128;
constexpr std::size_t max_token_bytes = 4096;
constexpr std::size_t max_detail_bytes = 4096;
constexpr std::size_t max_targets = 64;
constexpr std::size_t max_target_detail_bytes = 1024;

bool uuid_like(std::string_view id) {
    constexpr std::string_view pattern = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    constexpr std::string_view digits = "0123456789abcdefABCDEF";
    return std::ranges::equal(id, pattern, [&](char actual, char expected) {
        return expected == '-' ? actual == '-' : digits.contains(actual);
    });
}

bool valid_name(std::string_view name) {
    return is_printable(name, max_name_bytes);
}

bool valid_target(const HarnessSwitchTarget& target) {
    return is_identifier(target.engine, max_name_bytes) &&
           is_identifier(target.label, max_name_bytes) &&
           is_printable(target.detail, max_target_detail_bytes);
}

} // namespace

bool valid_request(const HarnessSwitchRequest& request) {
    if (!is_pane_id(request.pane_id) || request.epoch == 0 ||
        !valid_name(request.source_session_id) || !valid_name(request.target_engine))
        return false;
    if (request.kind == Kind::Prepare)
        return !request.stop_active && !request.source_session_id.empty() &&
               !request.target_engine.empty() && request.operation_id.empty() &&
               request.preflight_token.empty();
    if (request.kind == Kind::Start || request.kind == Kind::Status)
        return uuid_like(request.operation_id) && !request.target_engine.empty() &&
               (request.kind == Kind::Status || !request.preflight_token.empty());
    return true;
}

bool valid_reply(const HarnessSwitchReply& reply) {
    return is_identifier(reply.pane_id, max_route_id_bytes) && valid_name(reply.source_engine) &&
           valid_name(reply.source_session_id) && valid_name(reply.target_engine) &&
           is_printable(reply.operation_id, max_operation_id_bytes) &&
           is_printable(reply.preflight_token, max_token_bytes) &&
           is_printable(reply.detail, max_detail_bytes) && reply.targets.size() <= max_targets &&
           std::ranges::all_of(reply.targets, valid_target) &&
           valid_name(reply.destination_pane_id) && valid_name(reply.destination_session_id) &&
           valid_name(reply.destination_workspace_id) && valid_name(reply.destination_tab_id);
}

bool allowed_state(Kind kind, HarnessSwitchState state) {
    using enum HarnessSwitchState;
    const bool operates = kind == Kind::Start || kind == Kind::Status;
    switch (state) {
    case Unspecified:
        break;
    case Choosing:
        return kind == Kind::Discover;
    case ReadyToSwitch:
    case Busy:
    case SignInRequired:
        return kind == Kind::Prepare;
    case Unsupported:
        return kind == Kind::Discover || kind == Kind::Prepare;
    case Preparing:
    case Opening:
    case Ready:
    case Unknown:
        return operates;
    case Failed:
        return kind == Kind::Prepare || operates;
    case Stale:
        return kind != Kind::Unspecified;
    }
    return false;
}

} // namespace velmor::core::ffi
