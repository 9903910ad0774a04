#include "channel/lane_rules.h"

#include "channel/envelope.h"
#include "wire/bounds.h"
#include "wire/codec.h"

#include <algorithm>
#include <concepts>
#include <type_traits>

namespace velmor::core::channel {
namespace {

bool host_may_send(const wire::frame::Body& body) {
    using namespace wire;
    return is_one_of<HelloAck, Ack, Error, SessionReady, TransportBarrier, CatalogSnapshot,
                     CatalogEvent, DirListing, HarnessSwitchReply, HookStatus, TerminalAttached,
                     TerminalOutput, TerminalEnded, TerminalViewport, AttentionEvent, JournalPage,
                     ChatSnapshot, ChatEvent, HarnessReply, RepoStatusReply, RepoDiffReply,
                     RepoLogReply, MediaStored, MediaChunk, MediaPage, HostImage>(body);
}

bool device_may_send(const wire::frame::Body& body) {
    using namespace wire;
    return is_one_of<Hello, SessionOpen, TransportCommit, ForegroundResumeComplete, Reconnect,
                     BrowseRoots, BrowseDir, CreateWorkspace, RefreshEngines, StartAgent, PaneOp,
                     HarnessSwitchRequest, InstallHooks, UninstallHooks, TamloUpdate, UpdateDaemon,
                     ClientPresence, Subscribe, Unsubscribe, Input, Resize, TerminalScroll,
                     TerminalSubmit, ClearAttention, Decision, Consent, FileBegin, FileChunk,
                     FileEnd, JournalRequest, RegisterPush, RegisterActivity, RegisterActivityStart,
                     ChatSubscribe, ChatSend, HarnessRequest, RepoStatus, RepoDiff, RepoLog,
                     MediaUploadStart, MediaUploadChunk, MediaUploadFinish, MediaUploadCancel,
                     MediaRead, MediaList, TerminalHistoryRequest, HostImageRequest, UnpairDevice>(
        body);
}

template <class Kind>
constexpr std::size_t kind_of = []<class... Kinds>(std::type_identity<std::variant<Kinds...>>) {
    constexpr bool matches[] = {std::same_as<Kind, Kinds>...};
    return static_cast<std::size_t>(std::ranges::find(matches, true) - std::begin(matches));
}(std::type_identity<wire::frame::Body>{});

/// Whether a body of this kind could be refused on a lane other than Control.
bool needs_decoding(std::size_t kind) {
    using namespace wire;
    return kind == kind_of<ForegroundResumeComplete> || kind == kind_of<TerminalHistoryRequest> ||
           kind == kind_of<TerminalHistory> || body_kind_has_bounds(kind);
}

} // namespace

Result<> validate_remote_control_payload(ByteSpan payload, Direction direction) {
    const auto body = decode_body(payload);
    const auto may_send = direction == Direction::HostToDevice ? host_may_send : device_may_send;
    if (!body || !may_send(*body))
        return fail(VelmorError::MalformedFrame);
    return wire::validate_body_bounds(*body);
}

Result<> validate_optional_body_lane(ByteSpan payload, RecordChannel lane, Direction direction) {
    // These lanes carry the bulk of the traffic: terminal output, chunks of files. A body that no
    // rule below could refuse passes whether it decodes or not, so its contents are not read, let
    // alone copied.
    const std::optional<std::size_t> kind = wire::peek_body_kind(payload);
    if (!kind || !needs_decoding(*kind))
        return {};
    const auto body = decode_body(payload);
    if (!body)
        return {};
    const bool carries_history =
        lane == RecordChannel::File && direction == Direction::HostToDevice;
    if (is_one_of<wire::ForegroundResumeComplete, wire::TerminalHistoryRequest>(*body) ||
        (is_one_of<wire::TerminalHistory>(*body) && !carries_history))
        return fail(VelmorError::MalformedFrame);
    return wire::validate_body_bounds(*body);
}

} // namespace velmor::core::channel
