#include "VelmorKit/Pairing/PairFailureViewModel.h"

namespace velmor {
namespace {

struct CauseTexts {
    PairFailureViewModel::Mark mark;
    std::string_view title;
    std::string_view body;
};

CauseTexts texts(PairFailureCause cause) {
    using enum PairFailureViewModel::Tone;
    switch (cause) {
    case PairFailureCause::expired:
        return {{"timer", ember},
                "The code expired",
                "duvidud pair holds an offer for two minutes. Run it again on the host and scan "
                "the new code."};
    case PairFailureCause::declined:
        return {{"xmark", red},
                "The host declined this code",
                "It was declined on the host, already used, or replaced by a newer velmord pair."};
    case PairFailureCause::noRoute:
        return {{"wifi.slash", ember},
                "No route to the host",
                "Tried the LAN, then the rendezvous. The host is asleep, on another network, or "
                "velmord is not running."};
    }
    std::unreachable();
}

} // namespace

PairFailureViewModel::PairFailureViewModel(PairingEnding ending) {
    switch (ending) {
    case PairingEnding::expired:
        cause = PairFailureCause::expired;
        break;
    case PairingEnding::tokenRefused:
        cause = PairFailureCause::declined;
        break;
    case PairingEnding::unreachable:
        cause = PairFailureCause::noRoute;
        break;
    case PairingEnding::hostClosed:
    case PairingEnding::exchangeFailed:
        break;
    }
}

std::optional<PairFailureViewModel::Mark> PairFailureViewModel::mark() const {
    return cause ? std::optional(texts(*cause).mark) : std::nullopt;
}

std::optional<std::string> PairFailureViewModel::causeTitle() const {
    return cause ? std::optional<std::string>(texts(*cause).title) : std::nullopt;
}

std::optional<std::string> PairFailureViewModel::causeBody() const {
    return cause ? std::optional<std::string>(texts(*cause).body) : std::nullopt;
}

} // namespace velmor
