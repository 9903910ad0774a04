#pragma once

#include "VelmorKit/Mac/Local/LocalControlClient.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

namespace velmor {

struct MacPairPhaseCases {
    struct Ended {
        /// Empty when there is nothing to say.
        std::string reason;
        bool operator==(const Ended&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Waiting {
        bool operator==(const Waiting&) const = default;
    };
    struct Confirm {
        bool operator==(const Confirm&) const = default;
    };
    struct Paired {
        bool operator==(const Paired&) const = default;
    };
};

struct MacPairPhase
    : Union<MacPairPhaseCases, MacPairPhaseCases::Ended, MacPairPhaseCases::Idle,
            MacPairPhaseCases::Waiting, MacPairPhaseCases::Confirm, MacPairPhaseCases::Paired> {
    using Union::Union;
};

/// Mirrors the pairing offer that the service holds. A reply that arrives after its offer was
/// replaced, cancelled, expired or finished changes nothing. An offer that the service refuses to
/// show, or that it stops answering for, ends: its code would count down for nothing.
/// Main thread only.
class MacPairModel {
public:
    using Phase = MacPairPhase;

    static constexpr Duration defaultPollInterval = 1s;

    /// Reads of the offer that may fail in a row, whichever poll made them, before the offer ends.
    /// Two polls read it, each an interval after its last read ended: two rounds. A read of a
    /// socket that nobody listens on waits out the client's time-out, so a service that died
    /// ends its offer after about two time-outs.
    static constexpr int failedPollsBeforeEnding = 4;

    /// The reason of an offer that ended because nothing answered its reads.
    static constexpr std::string_view stoppedAnsweringReason = "duvidud stopped answering";

    /// The offer ended because nothing answered its reads, so the service may need starting.
    std::function<void()> onServiceLost;

    MacPairModel(Scheduler& scheduler, LocalControlClient& client,
                 Duration pollInterval = defaultPollInterval);

    const Phase& phase() const { return phase_.value(); }
    const std::string& qrPayload() const { return qrPayload_.value(); }
    const std::string& manualCode() const { return manualCode_.value(); }
    const std::optional<Date>& expiresAt() const { return expiresAt_.value(); }
    const std::string& hostFingerprint() const { return hostFingerprint_.value(); }
    const std::string& deviceFingerprint() const { return deviceFingerprint_.value(); }
    const std::vector<std::string>& sasWords() const { return sasWords_.value(); }
    const std::string& pairedDeviceId() const { return pairedDeviceId_.value(); }
    const std::string& deviceLabel() const { return deviceLabel_.value(); }

    /// Why the last confirmation did not go through.
    const std::optional<std::string>& confirmRefusalMessage() const {
        return confirmRefusalMessage_.value();
    }

    /// Whether the offer waits for a phone or for the user's confirmation.
    bool isLive() const;
    std::string deviceDisplayName() const;

    /// Returns to `Idle` at once, asks for a new offer, and polls it while it is live.
    void start(Completion<> done = {});

    /// Asks for the state of the live offer. A refusal ends it with the service's reason, and so
    /// does a run of `failedPollsBeforeEnding` reads that got no offer.
    void refreshOnce(Completion<> done = {});

    /// Confirms the phone whose words are shown.
    void confirm(Completion<> done = {});

    /// Withdraws the offer, and ends whatever the service answers.
    void cancel(Completion<> done = {});

    /// Ends a live offer whose time is up. The service isn't told.
    void expire(Date now);

private:
    void request(LocalRequestBody body, std::function<void(const LocalControlResult&)> handle,
                 Completion<> done);
    void apply(const LocalPairOffer& offer);
    void pollFailed(const LocalControlResult& result);
    void leaveOffer(Phase phase);
    void disownReplies();
    void pollIfLive();

    Scheduler& scheduler_;
    LocalControlClient& client_;
    Duration pollInterval_;

    QProperty<Phase> phase_{Phase(Phase::Idle{})};
    QProperty<std::string> qrPayload_;
    QProperty<std::string> manualCode_;
    QProperty<std::optional<Date>> expiresAt_;
    QProperty<std::string> hostFingerprint_;
    QProperty<std::string> deviceFingerprint_;
    QProperty<std::vector<std::string>> sasWords_;
    QProperty<std::string> pairedDeviceId_;
    QProperty<std::string> deviceLabel_;
    QProperty<std::optional<std::string>> confirmRefusalMessage_;

    std::string pairingId_;
    int failedPolls_ = 0;
    Task pollTask_;
    /// Renewed whenever the replies still under way stop mattering.
    Lifetime offer_;
};

} // namespace velmor
