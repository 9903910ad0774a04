#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorPlatform/Scheduler.h"
#include "VelmorPlatform/Variant.h"

#include <expected>
#include <string>
#include <vector>

namespace velmor {

struct LocalControlResultCases {
    struct Status {
        CatalogSnapshot snapshot;
        std::vector<LocalDevice> devices;
        bool enginesPending = false;
        bool usagePending = false;
        bool operator==(const Status&) const = default;
    };
    struct PairOffer {
        LocalPairOffer offer;
        bool operator==(const PairOffer&) const = default;
    };
    struct Outcome {
        std::string operation;
        std::string outcome;
        bool operator==(const Outcome&) const = default;
    };
    struct Refused {
        ErrorCode code{};
        std::string message;
        bool operator==(const Refused&) const = default;
    };
    /// The exchange did not end with a valid, matching reply. The service may or may not have
    /// acted.
    struct OutcomeUnknown {
        /// A whole reply came, so something answers on the socket, but it failed the checks or
        /// answered another request. Otherwise nothing, or only part of a reply, came.
        bool replyRejected = false;
        bool operator==(const OutcomeUnknown&) const = default;
    };
};

/// What the service answered to a request that changes something.
struct MacLocalOutcome {
    std::string operation;
    std::string text;

    bool operator==(const MacLocalOutcome&) const = default;
};

/// The service's answer, or the text to show in its place.
using MacMutationResult = std::expected<MacLocalOutcome, std::string>;

struct LocalControlResult
    : Union<LocalControlResultCases, LocalControlResultCases::Status,
            LocalControlResultCases::PairOffer, LocalControlResultCases::Outcome,
            LocalControlResultCases::Refused, LocalControlResultCases::OutcomeUnknown> {
    using Union::Union;

    /// What to show when this isn't the reply that was asked for: a refusal's own message, and
    /// "outcome unknown" for everything else.
    std::string failureText() const;

    /// Only an `Outcome` counts as success.
    MacMutationResult asMutationResult() const;
};

/// The application's only road to the service. Main thread only.
class LocalControlClient {
public:
    virtual ~LocalControlClient() = default;

    /// Calls `done` exactly once, unless the client is destroyed first. Nothing is retried.
    virtual void send(LocalRequestBody body, Completion<LocalControlResult> done) = 0;
};

} // namespace velmor
