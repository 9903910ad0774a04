#pragma once

#include "VelmorKit/Pairing/PairingSession.h"

#include <optional>
#include <string>

namespace velmor {

enum class PairFailureCause { expired, declined, noRoute };

/// The card that says why a pairing that had started ended without success.
struct PairFailureViewModel {
    enum class Tone { ember, red };
    struct Mark {
        std::string systemImage;
        Tone tone;
        bool operator==(const Mark&) const = default;
    };

    static constexpr std::string_view title = "Pairing did not complete";
    static constexpr std::string_view caption = "nothing was stored on this phone";

    explicit PairFailureViewModel(PairingEnding ending);

    /// None when the ending has no text of its own.
    std::optional<PairFailureCause> cause;

    std::optional<Mark> mark() const;
    std::optional<std::string> causeTitle() const;
    std::optional<std::string> causeBody() const;

    bool operator==(const PairFailureViewModel&) const = default;
};

} // namespace velmor
