#pragma once

#include "VelmorKit/Agents/ApprovalAuthenticating.h"
#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Variant.h"

#include <QProperty>

namespace velmor {

struct ApprovalUnavailableReasonCases {
    /// The host's approval gate didn't verify this engine.
    struct UnverifiedEngine {
        std::string engine;
        std::string version;
        bool operator==(const UnverifiedEngine&) const = default;
    };
#define VELMOR_APPROVAL_REASON(Name)                                                               \
    struct Name {                                                                                  \
        bool operator==(const Name&) const = default;                                              \
    };
    VELMOR_APPROVAL_REASON(NoRelay)
    VELMOR_APPROVAL_REASON(Authenticating)
    VELMOR_APPROVAL_REASON(Sent)
    VELMOR_APPROVAL_REASON(PaneEnded)
    VELMOR_APPROVAL_REASON(Retired)
    VELMOR_APPROVAL_REASON(NoAuthority)
    VELMOR_APPROVAL_REASON(NotHeld)
    VELMOR_APPROVAL_REASON(Expired)
    VELMOR_APPROVAL_REASON(UnknownHost)
#undef VELMOR_APPROVAL_REASON
};

/// Why a request can't be decided now.
struct ApprovalUnavailableReason
    : Union<ApprovalUnavailableReasonCases, ApprovalUnavailableReasonCases::UnverifiedEngine,
            ApprovalUnavailableReasonCases::NoRelay, ApprovalUnavailableReasonCases::Authenticating,
            ApprovalUnavailableReasonCases::Sent, ApprovalUnavailableReasonCases::PaneEnded,
            ApprovalUnavailableReasonCases::Retired, ApprovalUnavailableReasonCases::NoAuthority,
            ApprovalUnavailableReasonCases::NotHeld, ApprovalUnavailableReasonCases::Expired,
            ApprovalUnavailableReasonCases::UnknownHost> {
    using Union::Union;

    /// The text shown to the user, the host's engine and version in it isolated (`Text::isolated`).
    std::string label() const;

    /// Judges an attention item without a model: nothing for anything but a permission request,
    /// `NoRelay` without a request id, `NoAuthority` without a link.
    static std::optional<ApprovalUnavailableReason>
    unresolved(AttentionEventClass eventClass, std::string_view requestId, bool hasHostLink);
};

/// Answers one permission request of an agent, allowing it once or denying it, and only after the
/// phone's owner has authenticated. Every condition that makes the answer meaningful is checked
/// before the owner is asked and again once the owner has answered; a change on the way refuses
/// the attempt, and an answer that arrives for an older request or attempt does nothing. The
/// host's reply isn't awaited: the decision is sent once the frame is written, and never again
/// by itself. Main thread only.
class ApprovalViewModel {
public:
    static constexpr std::string_view authenticationReason =
        "Approve this one request on your host";

    enum class Outcome { idle, authenticating, refused, sent, unknown };

    /// What the phone client knows of the link, the pane and the host's attention items.
    struct Facts {
        /// The app is in the foreground and the link can carry a decision.
        std::function<bool()> isForegroundAndRelayReady;
        /// The pane still exists at that epoch.
        std::function<bool(std::string_view paneId, std::uint64_t epoch)> liveRoute;
        /// The host still reports this very item.
        std::function<bool(const Attention&)> isCurrentAttention;
        /// Changes whenever the link's decision authority changes.
        std::function<std::uint64_t()> authorityGeneration;
        /// The transport that holds decision authority; nothing when none does.
        std::function<std::optional<std::uint64_t>()> physicalAuthority;
    };

    ApprovalViewModel(Scheduler& scheduler, Bytes deviceId, Facts facts, FrameSender send);
    ApprovalViewModel(const ApprovalViewModel&) = delete;
    ApprovalViewModel& operator=(const ApprovalViewModel&) = delete;

    /// Shows a request, or none. A request equal in every field changes nothing; any other
    /// starts again at `idle`.
    void apply(const std::optional<Attention>& attention);

    bool canDecide() const { return isDecidable(attention_.value(), true); }

    /// Asks the owner and then sends the decision. Does nothing for `unspecified`, for a request
    /// that can't be decided, while an attempt waits for the owner, or while no transport holds
    /// decision authority.
    void decide(DecisionBehavior behavior, ApprovalAuthenticating& authenticator);

    /// Nothing when the request can be decided as far as these facts go, or isn't an approval.
    std::optional<ApprovalUnavailableReason>
    unavailableReason(std::string_view verifiedHostname, std::string_view engineName,
                      std::optional<bool> currentEngineVerified) const;

    const std::optional<Attention>& attention() const { return attention_.value(); }
    Outcome outcome() const { return outcome_.value(); }
    const Bytes& deviceId() const { return deviceId_; }
    const QProperty<std::optional<Attention>>& attentionProperty() const { return attention_; }
    const QProperty<Outcome>& outcomeProperty() const { return outcome_; }

private:
    struct Attempt {
        std::uint64_t generation = 0;
        Attention attention;
        DecisionBehavior behavior = DecisionBehavior::unspecified;
        std::uint64_t authorityGeneration = 0;
        std::uint64_t physicalAuthority = 0;
    };

    bool isDecidable(const std::optional<Attention>& attention, bool authenticatingCounts) const;
    std::uint64_t nowUnixMs() const { return unixMs(scheduler_.wallClock()); }
    void finish(const Attempt& attempt, const SystemResult<bool>& result);
    void refuse();

    Scheduler& scheduler_;
    const Bytes deviceId_;
    const Facts facts_;
    FrameSender send_;
    QProperty<std::optional<Attention>> attention_;
    QProperty<Outcome> outcome_{Outcome::idle};
    std::uint64_t attemptGeneration_ = 0;
    Lifetime lifetime_;
};

} // namespace velmor
