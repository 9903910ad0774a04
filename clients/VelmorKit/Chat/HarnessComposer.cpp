#include "VelmorKit/Chat/HarnessComposer.h"

#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

constexpr std::string_view unknownResult =
    "The result is unknown. Check this session before applying another change.";
constexpr std::string_view connectToDiscover = "Connect to discover commands and context.";
constexpr std::string_view hostRefused = "The host refused this request.";
constexpr std::string_view commandDidNotOpen =
    "The command did not open. Select it again when Terminal is ready.";
constexpr std::string_view terminalDisconnected =
    "Terminal is disconnected. Reconnect to browse commands and context.";
constexpr std::string_view noTerminalAttachment =
    "Commands are unavailable until this pane has a live Terminal attachment.";
constexpr std::string_view interactionGone =
    "This interaction is no longer available. Open it again to continue.";
constexpr std::string_view couldNotSend = "The request could not be sent.";
constexpr std::string_view noAnswer = "The host did not answer. Try again explicitly.";

bool isUsable(ChatHealth health) {
    return health == ChatHealth::ready || health == ChatHealth::partial;
}

bool droppedInteraction(HarnessInteractionStatus status) {
    return status == HarnessInteractionStatus::cancelled ||
           status == HarnessInteractionStatus::unknown;
}

} // namespace

HarnessComposer::HarnessComposer(Scheduler& scheduler, std::string paneId, std::uint64_t epoch,
                                 FrameSender send)
    : scheduler_(scheduler), send_(requireSender(std::move(send))), session_(paneId, epoch) {}

bool HarnessComposer::hasHealthyState() const {
    return state_ && isUsable(state_->health);
}

bool HarnessComposer::canRequest() const {
    return transportWritable_ && !isPending_.value() &&
           status_.value() != HarnessInteractionStatus::unknown &&
           (hasHealthyState() || terminalRoute_.has_value());
}

void HarnessComposer::refreshAdmission() {
    status_ = session_.status();
    isPending_ = session_.isPending();
}

void HarnessComposer::dropAction() {
    terminalAction_ = nullptr;
    actionTerminalRoute_.reset();
}

void HarnessComposer::dismissActivation() {
    dropAction();
}

void HarnessComposer::dismissSearch() {
    pendingDiscoveryQuery_.reset();
}

void HarnessComposer::clearCatalog() {
    dismissSearch();
    entries_ = std::vector<HarnessEntry>();
    truncated_ = false;
    catalogRoute_.reset();
    catalogTerminalRoute_.reset();
    discoveryQuery_ = std::string();
    discoveryState_ = HarnessDiscoveryState::idle;
}

void HarnessComposer::clearDeadline() {
    responseDeadline_.cancel();
    pendingKind_.reset();
    pendingSequence_.reset();
}

void HarnessComposer::bind(const std::optional<ChatState>& state) {
    state_ = state;
    if (!state)
        return;
    session_.observeSource(*state);
    refreshAdmission();
    if (!isPending_.value()) {
        if (pendingKind_ == HarnessRequestKind::discover)
            clearCatalog();
        if (pendingKind_ == HarnessRequestKind::begin)
            dropAction();
        clearDeadline();
    }
    if (droppedInteraction(status_.value()))
        interaction_ = std::nullopt;
    if (catalogRoute_) {
        const bool sameSource = catalogRoute_->epoch == state->epoch &&
                                catalogRoute_->sessionId == state->sessionId &&
                                catalogRoute_->generation == state->generation;
        if (!sameSource || !isUsable(state->health))
            clearCatalog();
    }
}

void HarnessComposer::bindTerminal(const std::optional<MediaRoute>& route) {
    if (route == terminalRoute_)
        return;
    dropAction();
    terminalRoute_ = route;
    session_.observeTerminal(route);
    refreshAdmission();
    if (!isPending_.value()) {
        if (pendingKind_ == HarnessRequestKind::discover)
            clearCatalog();
        clearDeadline();
    }
    if (droppedInteraction(status_.value()))
        interaction_ = std::nullopt;
    if (catalogTerminalRoute_ && route != catalogTerminalRoute_)
        clearCatalog();
}

void HarnessComposer::setTransportWritable(bool writable) {
    transportWritable_ = writable;
    if (!writable) {
        dismissSearch();
        dropAction();
    }
}

void HarnessComposer::disconnect() {
    dropAction();
    clearDeadline();
    session_.disconnect();
    refreshAdmission();
    state_.reset();
    terminalRoute_.reset();
    interaction_ = std::nullopt;
    clearCatalog();
    discoveryState_ = HarnessDiscoveryState::offline;
    const bool unknown = status_.value() == HarnessInteractionStatus::unknown;
    detail_ = std::string(unknown ? unknownResult : connectToDiscover);
}

void HarnessComposer::discover(std::string_view query) {
    scheduler_.requireOwnThread();
    if (isPending_.value())
        return;
    if (canRequest()) {
        // The sender, or an observer of the catalog, may free the composer: observers hear of
        // the changes once it is done with them.
        const UpdateGroup group;
        const auto alive = lifetime_.watch();
        entries_ = std::vector<HarnessEntry>();
        truncated_ = false;
        discoveryQuery_ = std::string(query);
        discoveryState_ = HarnessDiscoveryState::loading;
        if (!request(HarnessRequestKind::discover, query, {}) && alive &&
            discoveryState_.value() == HarnessDiscoveryState::loading)
            discoveryState_ = HarnessDiscoveryState::refused;
        return;
    }
    if (status_.value() == HarnessInteractionStatus::unknown)
        return;
    discoveryState_ = HarnessDiscoveryState::offline;
    detail_ = std::string(transportWritable_ ? noTerminalAttachment : terminalDisconnected);
}

void HarnessComposer::search(std::string_view query) {
    pendingDiscoveryQuery_.reset();
    if (query == discoveryQuery_.value())
        return;
    if (isPending_.value()) {
        if (pendingKind_ == HarnessRequestKind::discover && transportWritable_)
            pendingDiscoveryQuery_ = std::string(query);
    } else if (canRequest()) {
        discover(query);
    }
}

std::vector<HarnessEntry> HarnessComposer::matchingEntries(HarnessCategory category,
                                                           std::string_view search) const {
    const std::string query = velmor::discoveryQuery(category, search);
    const bool filledByHost = query.starts_with("search:") || query.starts_with('@');
    if (filledByHost && (query != discoveryQuery_.value() || pendingDiscoveryQuery_))
        return {};
    const std::string_view text = filledByHost ? std::string_view() : search;
    std::vector<HarnessEntry> shown;
    for (const HarnessEntry& entry : entries_.value())
        if (matches(category, entry, text))
            shown.push_back(entry);
    return shown;
}

void HarnessComposer::begin(const HarnessEntry& entry, std::string_view arguments) {
    dropAction();
    std::vector<HarnessValue> values;
    if (!arguments.empty())
        values.push_back({"arguments", std::string(arguments)});
    request(HarnessRequestKind::begin, entry.id, std::move(values));
}

bool HarnessComposer::activate(const HarnessEntry& entry, TerminalAction onTerminal) {
    scheduler_.requireOwnThread();
    if (!canRequest() || entry.activation != HarnessActivation::openInteraction)
        return false;
    terminalAction_ = std::move(onTerminal);
    actionTerminalRoute_ = terminalRoute_;
    const auto alive = lifetime_.watch();
    if (!request(HarnessRequestKind::begin, entry.id, {})) {
        if (alive)
            dropAction();
        return false;
    }
    return true;
}

void HarnessComposer::update(std::string_view field, std::string_view value) {
    request(HarnessRequestKind::update, "", {{std::string(field), std::string(value)}});
}

void HarnessComposer::apply() {
    request(HarnessRequestKind::apply, "", {});
}

void HarnessComposer::cancel() {
    request(HarnessRequestKind::cancel, "", {});
}

bool HarnessComposer::request(HarnessRequestKind kind, std::string_view actionId,
                              std::vector<HarnessValue> values) {
    scheduler_.requireOwnThread();
    if (!canRequest())
        return false;
    // The sender, or an observer of what the request changed, may free the composer: observers
    // hear of the changes once it is done with them.
    const UpdateGroup group;
    const auto alive = lifetime_.watch();
    std::optional<HarnessRequest> prepared;
    try {
        if (hasHealthyState())
            prepared = session_.prepare(*state_, kind, actionId, values);
        else if (terminalRoute_)
            prepared = session_.prepareTerminalInteraction(*terminalRoute_, kind, actionId, values);
    } catch (const CoreCallError&) {
        prepared.reset();
    }
    if (!prepared) {
        detail_ = std::string(interactionGone);
        return false;
    }
    detail_ = std::nullopt;
    pendingKind_ = kind;
    if (kind == HarnessRequestKind::begin)
        interaction_ = std::nullopt;
    refreshAdmission();

    const std::optional<std::uint64_t> sequence = send_(FrameBody(std::move(*prepared)));
    if (!alive)
        return sequence.has_value();
    bool recorded = false;
    if (sequence) {
        try {
            session_.recordRequest(*sequence);
            recorded = true;
        } catch (const CoreCallError&) {
        }
    }
    if (recorded) {
        pendingSequence_ = sequence;
        responseDeadline_ = scheduler_.after(answerDeadline, [this, number = *sequence] {
            if (pendingSequence_ == number)
                expirePendingRequest();
        });
        return true;
    }
    session_.disconnect();
    refreshAdmission();
    interaction_ = std::nullopt;
    clearDeadline();
    if (kind == HarnessRequestKind::discover &&
        discoveryState_.value() != HarnessDiscoveryState::offline)
        discoveryState_ = HarnessDiscoveryState::offline;
    const bool unknown = status_.value() == HarnessInteractionStatus::unknown;
    detail_ = std::string(unknown ? unknownResult : couldNotSend);
    return false;
}

/// The common end of an accepted error and of a passed deadline.
void HarnessComposer::settleFailure(HarnessRequestKind kind, std::string_view text) {
    interaction_ = std::nullopt;
    if (kind == HarnessRequestKind::discover &&
        discoveryState_.value() != HarnessDiscoveryState::refused)
        discoveryState_ = HarnessDiscoveryState::refused;
    const bool unknown = status_.value() == HarnessInteractionStatus::unknown;
    detail_ = std::string(unknown ? unknownResult : text);
}

void HarnessComposer::receive(const WireFrame& frame) {
    if (const auto* error = std::get_if<ErrorFrame>(&frame.body)) {
        if (!session_.acceptError(*error))
            return;
        dismissSearch();
        dropAction();
        const auto kind = pendingKind_;
        clearDeadline();
        refreshAdmission();
        settleFailure(kind.value_or(HarnessRequestKind::unspecified),
                      error->message.empty() ? hostRefused : std::string_view(error->message));
        return;
    }
    const auto* reply = std::get_if<HarnessReply>(&frame.body);
    if (!reply || !session_.acceptReply(*reply))
        return;
    const auto kind = pendingKind_;
    const auto queued = std::move(pendingDiscoveryQuery_);
    dismissSearch();
    clearDeadline();
    refreshAdmission();
    if (kind == HarnessRequestKind::discover) {
        if (queued && *queued != discoveryQuery_.value() && canRequest()) {
            discover(*queued);
            return;
        }
        entries_ = reply->entries;
        truncated_ = reply->truncated;
        catalogRoute_ = reply->route;
        catalogTerminalRoute_ = reply->terminalRoute;
        discoveryState_ = HarnessDiscoveryState::loaded;
        detail_ = std::nullopt;
    } else {
        interaction_ = reply->interaction;
        detail_ = reply->detail.empty() ? std::nullopt : std::optional(reply->detail);
    }
    if (status_.value() == HarnessInteractionStatus::unknown)
        detail_ = std::string(unknownResult);
    if (kind == HarnessRequestKind::begin)
        continueBegin(*reply);
}

void HarnessComposer::continueBegin(const HarnessReply& reply) {
    TerminalAction action = std::move(terminalAction_);
    terminalAction_ = nullptr;
    const bool routeChanged =
        !actionTerminalRoute_ || !terminalRoute_ || *actionTerminalRoute_ != *terminalRoute_;
    actionTerminalRoute_.reset();
    const auto& interaction = reply.interaction;
    if (!interaction || interaction->status != HarnessInteractionStatus::terminalRequired ||
        !interaction->terminalImmediate)
        return;
    if (!action)
        return;
    if (session_.review()) {
        interaction_ = std::nullopt;
        detail_ = std::nullopt;
        refreshAdmission();
    }
    if (!transportWritable_ || routeChanged) {
        detail_ = std::string(commandDidNotOpen);
        return;
    }
    // The action types into the pane's terminal, whose owner may free the composer meanwhile.
    const auto alive = lifetime_.watch();
    if (!action(interaction->terminalCommand) && alive)
        detail_ = std::string(commandDidNotOpen);
}

void HarnessComposer::review() {
    if (!session_.review())
        return;
    dropAction();
    interaction_ = std::nullopt;
    detail_ = std::nullopt;
    refreshAdmission();
}

void HarnessComposer::expirePendingRequest() {
    if (!isPending_.value())
        return;
    dismissSearch();
    dropAction();
    const auto kind = pendingKind_;
    clearDeadline();
    session_.disconnect();
    refreshAdmission();
    settleFailure(kind.value_or(HarnessRequestKind::unspecified), noAnswer);
}

} // namespace velmor
