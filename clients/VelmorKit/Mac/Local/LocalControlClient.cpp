#include "VelmorKit/Mac/Local/LocalControlClient.h"

namespace velmor {

std::string LocalControlResult::failureText() const {
    const auto* refused = std::get_if<Refused>(this);
    return refused ? refused->message : "outcome unknown";
}

MacMutationResult LocalControlResult::asMutationResult() const {
    if (const auto* reply = std::get_if<Outcome>(this))
        return MacLocalOutcome{reply->operation, reply->outcome};
    return std::unexpected(failureText());
}

} // namespace velmor
