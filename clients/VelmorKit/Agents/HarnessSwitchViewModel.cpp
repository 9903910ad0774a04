#include "VelmorKit/Agents/HarnessSwitchViewModel.h"

#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/FirstOfEach.h"
#include "VelmorPlatform/Random.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {
namespace {

using Kind = HarnessSwitchRequestKind;

std::optional<std::string> present(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

/// The one entry of `items` whose key is `id`; none when there is none or several.
template <class Item, class Key>
const Item* onlyOne(const std::vector<Item>& items, Key key, const std::string& id) {
    const Item* found = nullptr;
    for (const Item& item : items) {
        if (item.*key != id)
            continue;
        if (found)
            return nullptr;
        found = &item;
    }
    return found;
}

} // namespace

HarnessSwitchViewModel::HarnessSwitchViewModel(Scheduler& scheduler, Source source,
                                               FrameSender send)
    : scheduler_(scheduler), source_(std::move(source)), send_(requireSender(std::move(send))),
      id_(randomUUID()), sourceEngine_(source_.engine), sourceSessionId_(source_.sessionId),
      session_(source_.paneId, source_.epoch) {}

HarnessSwitchViewModel::State HarnessSwitchViewModel::presentation(HarnessSwitchState state) {
    switch (state) {
    case HarnessSwitchState::choosing:
        return State::choosing;
    case HarnessSwitchState::readyToSwitch:
        return State::readyToSwitch;
    case HarnessSwitchState::busy:
        return State::busy;
    case HarnessSwitchState::signInRequired:
        return State::signInRequired;
    case HarnessSwitchState::unsupported:
        return State::unsupported;
    case HarnessSwitchState::preparing:
        return State::preparing;
    case HarnessSwitchState::opening:
        return State::opening;
    case HarnessSwitchState::ready:
        return State::ready;
    case HarnessSwitchState::unknown:
        return State::unknown;
    case HarnessSwitchState::stale:
        return State::stale;
    case HarnessSwitchState::unspecified:
    case HarnessSwitchState::failed:
        break;
    }
    return State::failed;
}

std::optional<HarnessSwitchTarget> HarnessSwitchViewModel::selectedTarget() const {
    const std::optional<std::string>& engine = selectedTargetEngine_.value();
    if (!engine)
        return std::nullopt;
    for (const HarnessSwitchTarget& target : targets_.value())
        if (target.engine == *engine)
            return target;
    return std::nullopt;
}

std::string HarnessSwitchViewModel::targetLabel() const {
    const auto target = selectedTarget();
    return target ? target->label : "another harness";
}

bool HarnessSwitchViewModel::hasRecordedSamePaneDestination() const {
    return state_.value() == State::failed && destinationPaneId_.value() == source_.paneId &&
           destinationEpoch_.value() == source_.epoch;
}

bool HarnessSwitchViewModel::isBusy() const {
    return state_.value() == State::preparing || state_.value() == State::opening;
}

bool HarnessSwitchViewModel::canSwitch() const {
    return state_.value() == State::readyToSwitch && sourceIsValid_.value() &&
           !isLoading_.value() && !preflightToken_.empty();
}

bool HarnessSwitchViewModel::canSelectTarget() const {
    return !targets_.value().empty() && !isLoading_.value() &&
           (!hasOperation() || state_.value() == State::failed) && sourceIsValid_.value();
}

bool HarnessSwitchViewModel::canCheckAgain() const {
    const State state = state_.value();
    return sourceIsValid_.value() && !isLoading_.value() && !hasRecordedSamePaneDestination() &&
           (state == State::busy || state == State::signInRequired || state == State::failed ||
            state == State::unsupported);
}

void HarnessSwitchViewModel::discover() {
    if (isLoading_.value() || hasOperation() || !sourceIsValid_.value())
        return;
    submit(Kind::discover, [&] { return session_.prepareDiscover(); });
}

void HarnessSwitchViewModel::checkAgain() {
    if (selectedTargetEngine_.value() && !sourceSessionId_.value().empty())
        prepare();
    else
        discover();
}

void HarnessSwitchViewModel::prepare() {
    const std::optional<std::string> engine = selectedTargetEngine_.value();
    if (isLoading_.value() || !sourceIsValid_.value() || !engine ||
        (hasOperation() && state_.value() != State::failed))
        return;
    preflightToken_.clear();
    submit(Kind::prepare,
           [&] { return session_.prepare(sourceSessionId_.value(), *engine, {}, false); });
}

void HarnessSwitchViewModel::selectTarget(const std::optional<std::string>& engine) {
    if (!canSelectTarget() || !engine || *engine == sourceEngine_.value() ||
        std::ranges::none_of(targets_.value(), [&](const HarnessSwitchTarget& target) {
            return target.engine == *engine;
        }))
        return;
    // An observer of the choice may free the model.
    const auto watch = lifetime_.watch();
    selectedTargetEngine_ = engine;
    if (watch)
        checkAgain();
}

void HarnessSwitchViewModel::start(bool stopActive) {
    const std::optional<std::string> engine = selectedTargetEngine_.value();
    const bool stopsTheBusyAgent =
        state_.value() == State::busy && canStop_.value() && stopActive && !isLoading_.value();
    if (!(canSwitch() || stopsTheBusyAgent) || !sourceIsValid_.value() || !engine)
        return;
    const std::string operationId = randomUUID();
    submit(Kind::start, [&] {
        return session_.prepareStart(sourceSessionId_.value(), *engine, operationId,
                                     preflightToken_, stopActive);
    });
}

void HarnessSwitchViewModel::status() {
    const std::optional<std::string> engine = selectedTargetEngine_.value();
    if (!hasOperation() || isLoading_.value() || !engine)
        return;
    submit(Kind::status, [&] {
        return session_.prepareStatus(sourceSessionId_.value(), *engine, operationId_.value());
    });
}

void HarnessSwitchViewModel::submit(Kind kind, const std::function<HarnessSwitchRequest()>& make) {
    HarnessSwitchRequest request;
    try {
        request = make();
    } catch (const CoreCallError&) {
        return;
    }
    // Observers of the state, and the sender, may free the model.
    const auto watch = lifetime_.watch();
    {
        const UpdateGroup group;
        if (kind == Kind::prepare) {
            operationId_ = std::string{};
            conversationPrepared_ = false;
            destinationStarted_ = false;
            state_ = State::choosing;
        } else if (kind == Kind::start) {
            operationId_ = request.operationId;
            state_ = State::preparing;
        }
    }
    if (!watch)
        return;
    observation_.cancel();
    activeRequestKind_ = kind;

    const auto sequence = send_(std::move(request));
    if (!watch)
        return;
    const UpdateGroup group;
    if (!sequence) {
        failLocally();
        detail_ = hasOperation() ? std::string{"Reconnect, then check status."}
                                 : std::string{"Check the host connection and try again."};
        return;
    }
    try {
        session_.recordRequest(*sequence);
    } catch (const CoreCallError&) {
        failLocally();
        return;
    }
    pendingSequence_ = *sequence;
    isLoading_ = true;
    armDeadline();
}

void HarnessSwitchViewModel::failLocally() {
    session_.disconnect();
    finishRequest();
    state_ = hasOperation() ? State::unknown : State::failed;
}

void HarnessSwitchViewModel::finishRequest() {
    pendingSequence_.reset();
    activeRequestKind_.reset();
    isLoading_ = false;
    deadline_.cancel();
}

void HarnessSwitchViewModel::armDeadline() {
    deadline_.cancel();
    if (!pendingSequence_)
        return;
    deadline_ = scheduler_.after(
        responseDeadline,
        lifetime_.guard([this, sequence = *pendingSequence_] { deadlineExpired(sequence); }));
}

void HarnessSwitchViewModel::deadlineExpired(std::uint64_t sequence) {
    if (pendingSequence_ != sequence)
        return;
    session_.requestFailed(sequence, true);
    const UpdateGroup group;
    finishRequest();
    state_ = presentation(session_.state());
    detail_ = hasOperation() ? std::string{"The switch has no confirmed result. Check status."}
                             : std::string{"The host did not respond. Check again when connected."};
    scheduleObservation();
}

void HarnessSwitchViewModel::scheduleObservation() {
    const State state = state_.value();
    if (!observationAvailable_ || !sourceIsValid_.value() || !hasOperation() ||
        isLoading_.value() || (state != State::opening && state != State::unknown) ||
        observation_.isPending())
        return;
    observation_ = scheduler_.after(statusInterval, lifetime_.guard([this] {
        const State state = state_.value();
        if (observationAvailable_ && sourceIsValid_.value() &&
            (state == State::opening || state == State::unknown))
            status();
    }));
}

void HarnessSwitchViewModel::setObservationAvailable(bool available) {
    observationAvailable_ = available;
    if (available)
        scheduleObservation();
    else
        observation_.cancel();
}

void HarnessSwitchViewModel::receive(const WireFrame& frame) {
    if (const auto* error = std::get_if<ErrorFrame>(&frame.body))
        handle(*error);
    else if (const auto* reply = std::get_if<HarnessSwitchReply>(&frame.body))
        handle(*reply);
}

void HarnessSwitchViewModel::handle(const ErrorFrame& error) {
    if (!session_.acceptError(error.inReplyTo))
        return;
    const UpdateGroup group;
    finishRequest();
    state_ = presentation(session_.state());
    detail_ = state_.value() == State::unknown
                  ? std::string{"The switch has no confirmed result. Check status before trying "
                                "again."}
                  : error.message;
    scheduleObservation();
}

void HarnessSwitchViewModel::handle(const HarnessSwitchReply& reply) {
    if (!session_.acceptReply(reply))
        return;
    const std::optional<Kind> kind = activeRequestKind_;
    bool prepareNext = false;
    {
        const UpdateGroup group;
        if (kind == Kind::start && !reply.destinationStarted &&
            (reply.state == HarnessSwitchState::preparing ||
             reply.state == HarnessSwitchState::opening)) {
            armDeadline();
        } else {
            if (kind == Kind::discover) {
                sourceSessionId_ = reply.sourceSessionId;
                if (EngineMark::supportsHarnessSwitch(reply.sourceEngine))
                    sourceEngine_ = reply.sourceEngine;
            }
            finishRequest();
        }
        preflightToken_ = reply.preflightToken;

        if (kind == Kind::discover || !reply.targets.empty()) {
            std::vector<HarnessSwitchTarget> offered;
            for (const HarnessSwitchTarget& target : reply.targets)
                if (target.engine != sourceEngine_.value())
                    offered.push_back(target);
            // A host that offers one harness twice still shows it once.
            offered = firstOfEach(std::move(offered), &HarnessSwitchTarget::engine);
            targets_ = offered;
            if (!selectedTarget()) {
                selectedTargetEngine_ = offered.empty()
                                            ? std::nullopt
                                            : std::optional<std::string>{offered.front().engine};
            }
        }
        messageCount_ = reply.messageCount;
        if (reply.conversationPrepared || reply.state == HarnessSwitchState::opening ||
            reply.state == HarnessSwitchState::ready)
            conversationPrepared_ = true;
        if (reply.destinationStarted)
            destinationStarted_ = true;
        canStop_ = reply.canStop;
        detail_ = reply.detail;
        destinationPaneId_ = present(reply.destinationPaneId);
        destinationSessionId_ = present(reply.destinationSessionId);
        destinationWorkspaceId_ = present(reply.destinationWorkspaceId);
        destinationTabId_ = present(reply.destinationTabId);
        destinationEpoch_ = reply.destinationEpoch == 0
                                ? std::nullopt
                                : std::optional<std::uint64_t>{reply.destinationEpoch};
        state_ = presentation(reply.state);
        prepareNext = kind == Kind::discover && state_.value() == State::choosing &&
                      selectedTargetEngine_.value();
    }
    if (prepareNext) {
        const auto watch = lifetime_.watch();
        prepare();
        if (!watch)
            return;
    }
    scheduleObservation();
}

void HarnessSwitchViewModel::disconnect() {
    setObservationAvailable(false);
    session_.disconnect();
    const UpdateGroup group;
    finishRequest();
    preflightToken_.clear();
    const State state = state_.value();
    if (!hasOperation()) {
        state_ = State::failed;
        detail_ = std::string{"Reconnect to the host, then check again."};
    } else if (state != State::ready && state != State::failed) {
        state_ = State::unknown;
        detail_ = std::string{"Reconnect to the host, then check status."};
    }
}

void HarnessSwitchViewModel::invalidateSource(std::string_view paneId, std::uint64_t epoch,
                                              std::string_view sourceSessionId) {
    if (paneId == source_.paneId && epoch == source_.epoch &&
        (sourceSessionId.empty() || sourceSessionId == sourceSessionId_.value()))
        return;
    const UpdateGroup group;
    sourceIsValid_ = false;
    setObservationAvailable(false);
    session_.invalidateSource();
    finishRequest();
    preflightToken_.clear();
    state_ = hasOperation() ? presentation(session_.state()) : State::stale;
    detail_ =
        std::string{"This source conversation changed. Open its current pane before switching."};
}

std::optional<Pane>
HarnessSwitchViewModel::resolveDestination(const CatalogSnapshot& snapshot) const {
    if (state_.value() != State::ready)
        return std::nullopt;
    return resolveRoute(snapshot, true);
}

std::optional<Pane>
HarnessSwitchViewModel::resolveStartedTerminal(const CatalogSnapshot& snapshot) const {
    if (!destinationStarted_.value() || !sourceIsValid_.value() ||
        destinationPaneId_.value() != source_.paneId || destinationEpoch_.value() != source_.epoch)
        return std::nullopt;
    return resolveRoute(snapshot, false);
}

std::optional<Pane> HarnessSwitchViewModel::resolveRoute(const CatalogSnapshot& snapshot,
                                                         bool requiresEngine) const {
    const bool running = snapshot.tamlo && snapshot.tamlo->state &&
                         std::holds_alternative<TamloStateValue::Running>(*snapshot.tamlo->state);
    if (snapshot.snapshotSeq == 0 || snapshot.tamloStale || !running)
        return std::nullopt;
    const auto& paneId = destinationPaneId_.value();
    const auto& epoch = destinationEpoch_.value();
    const auto& tabId = destinationTabId_.value();
    const auto& workspaceId = destinationWorkspaceId_.value();
    const auto& sessionId = destinationSessionId_.value();
    if (!paneId || !epoch || !tabId || !workspaceId || !sessionId)
        return std::nullopt;

    const Pane* pane = onlyOne(snapshot.panes, &Pane::paneId, *paneId);
    if (!pane || pane->epoch != *epoch || pane->exit)
        return std::nullopt;
    if (requiresEngine && pane->engine != selectedTargetEngine_.value())
        return std::nullopt;
    if (pane->tabId != *tabId)
        return std::nullopt;
    const Tab* tab = onlyOne(snapshot.tabs, &Tab::tabId, *tabId);
    if (!tab || tab->workspaceId != *workspaceId)
        return std::nullopt;
    const Workspace* workspace =
        onlyOne(snapshot.workspaces, &Workspace::workspaceId, *workspaceId);
    if (!workspace || workspace->sessionId != *sessionId)
        return std::nullopt;
    if (!onlyOne(snapshot.sessions, &Session::sessionId, *sessionId))
        return std::nullopt;
    return *pane;
}

bool HarnessSwitchViewModel::takeCompletionNotice() {
    if (state_.value() != State::ready || completionShown_.value())
        return false;
    completionShown_ = true;
    return true;
}

} // namespace velmor
