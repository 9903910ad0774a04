#include "VelmorKit/Agents/ApprovalViewModel.h"

#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <memory>

namespace velmor {

using Reason = ApprovalUnavailableReason;

std::string ApprovalUnavailableReason::label() const {
    return match(
        *this,
        [](const UnverifiedEngine& engine) {
            std::string label = Text::isolated(engine.engine);
            if (!engine.version.empty())
                label += " " + Text::isolated(engine.version);
            return label + " \u00B7 not verified for approvals";
        },
        [](const NoRelay&) { return std::string("Host relays no approval for this request"); },
        [](const Authenticating&) { return std::string("Authenticating\u2026"); },
        [](const Sent&) { return std::string("Decision sent"); },
        [](const PaneEnded&) { return std::string("Pane ended"); },
        [](const Retired&) { return std::string("Request no longer active"); },
        [](const NoAuthority&) { return std::string("Not connected to host"); },
        [](const NotHeld&) { return std::string("Host opened no approval window"); },
        [](const Expired&) { return std::string("Request expired"); },
        [](const UnknownHost&) { return std::string("Unknown host \u00B7 approval unavailable"); });
}

std::optional<Reason> ApprovalUnavailableReason::unresolved(AttentionEventClass eventClass,
                                                            std::string_view requestId,
                                                            bool hasHostLink) {
    if (eventClass != AttentionEventClass::permissionRequest)
        return std::nullopt;
    if (requestId.empty())
        return NoRelay{};
    if (!hasHostLink)
        return NoAuthority{};
    return std::nullopt;
}

ApprovalViewModel::ApprovalViewModel(Scheduler& scheduler, Bytes deviceId, Facts facts,
                                     FrameSender send)
    : scheduler_(scheduler), deviceId_(std::move(deviceId)), facts_(std::move(facts)),
      send_(requireSender(std::move(send))) {}

void ApprovalViewModel::apply(const std::optional<Attention>& attention) {
    if (attention == attention_.value())
        return;
    ++attemptGeneration_;
    // Observers hear of both at once, after which the model is not touched: one may free it.
    const UpdateGroup group;
    attention_ = attention;
    outcome_ = Outcome::idle;
}

bool ApprovalViewModel::isDecidable(const std::optional<Attention>& attention,
                                    bool authenticatingCounts) const {
    const Outcome outcome = outcome_.value();
    if ((authenticatingCounts && outcome == Outcome::authenticating) || outcome == Outcome::sent)
        return false;
    if (!attention || attention->eventClass != AttentionEventClass::permissionRequest ||
        attention->requestId.empty() || attention->epoch == 0)
        return false;
    // A deadline of 0 means the host holds no window open, so it never passes.
    if (attention->decisionDeadlineUnixMs <= nowUnixMs())
        return false;
    return facts_.isForegroundAndRelayReady() &&
           facts_.liveRoute(attention->paneId, attention->epoch) &&
           facts_.isCurrentAttention(*attention);
}

void ApprovalViewModel::decide(DecisionBehavior behavior, ApprovalAuthenticating& authenticator) {
    if (behavior != DecisionBehavior::allowOnce && behavior != DecisionBehavior::deny)
        return;
    if (!isDecidable(attention_.value(), true))
        return;
    Attempt attempt{.generation = ++attemptGeneration_,
                    .attention = *attention_.value(),
                    .behavior = behavior,
                    .authorityGeneration = facts_.authorityGeneration()};
    const auto physical = facts_.physicalAuthority();
    if (!physical)
        return;
    attempt.physicalAuthority = *physical;
    // An observer of the outcome may free the model, or show another request, and then no one is
    // asked for this one.
    const auto watch = lifetime_.watch();
    outcome_ = Outcome::authenticating;
    if (!watch || attemptGeneration_ != attempt.generation)
        return;
    // The owner answers once: a second answer must not decide again.
    auto answered = std::make_shared<bool>(false);
    authenticator.authenticate(authenticationReason,
                               lifetime_.guard([this, attempt = std::move(attempt),
                                                answered](const SystemResult<bool>& result) {
                                   if (std::exchange(*answered, true))
                                       return;
                                   finish(attempt, result);
                               }));
}

void ApprovalViewModel::finish(const Attempt& attempt, const SystemResult<bool>& result) {
    // A newer request or attempt owns the outcome.
    if (attemptGeneration_ != attempt.generation)
        return;
    if (!result || !*result)
        return refuse();
    // Anything may have changed while the owner was asked; every check runs again.
    if (facts_.authorityGeneration() != attempt.authorityGeneration ||
        facts_.physicalAuthority() != attempt.physicalAuthority)
        return refuse();
    if (attention_.value() != attempt.attention || !isDecidable(attempt.attention, false))
        return refuse();
    const auto watch = lifetime_.watch();
    const auto sequence = send_(Decision{.requestId = attempt.attention.requestId,
                                         .paneId = attempt.attention.paneId,
                                         .epoch = attempt.attention.epoch,
                                         .behavior = attempt.behavior});
    // The link tells its observers before it writes, and one of them may have shown a newer
    // request meanwhile: that one has nothing sent for it and stays to be decided.
    if (watch && attemptGeneration_ == attempt.generation)
        outcome_ = sequence ? Outcome::sent : Outcome::unknown;
}

void ApprovalViewModel::refuse() {
    outcome_ = Outcome::refused;
}

std::optional<Reason>
ApprovalViewModel::unavailableReason(std::string_view verifiedHostname, std::string_view engineName,
                                     std::optional<bool> currentEngineVerified) const {
    const auto& attention = attention_.value();
    if (!attention)
        return Reason::NoRelay{};
    if (attention->eventClass != AttentionEventClass::permissionRequest)
        return std::nullopt;
    if (attention->requestId.empty() || attention->epoch == 0)
        return Reason::NoRelay{};
    if (outcome_.value() == Outcome::authenticating)
        return Reason::Authenticating{};
    if (outcome_.value() == Outcome::sent)
        return Reason::Sent{};
    if (!facts_.liveRoute(attention->paneId, attention->epoch))
        return Reason::PaneEnded{};
    if (!facts_.isCurrentAttention(*attention))
        return Reason::Retired{};
    if (!facts_.isForegroundAndRelayReady())
        return Reason::NoAuthority{};
    if (attention->decisionDeadlineUnixMs == 0) {
        // The verdict the host's gate used for this request comes before its present one.
        if (attention->approvalEngineVerified) {
            if (*attention->approvalEngineVerified)
                return Reason::NotHeld{};
            return Reason::UnverifiedEngine{std::string(engineName),
                                            attention->approvalEngineVersion};
        }
        if (currentEngineVerified == false)
            return Reason::UnverifiedEngine{std::string(engineName), ""};
        return Reason::NotHeld{};
    }
    if (attention->decisionDeadlineUnixMs <= nowUnixMs())
        return Reason::Expired{};
    if (verifiedHostname.empty())
        return Reason::UnknownHost{};
    return std::nullopt;
}

} // namespace velmor
