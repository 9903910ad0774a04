#pragma once

#include <string>

namespace velmor {

/// One row of an assurance card: a short promise under a symbol.
struct VelmorAssurance {
    /// Unique among its card's rows; the end of its accessibility identifier.
    std::string id;
    /// The symbol's name.
    std::string systemImage;
    std::string title;
    std::string caption;

    bool operator==(const VelmorAssurance&) const = default;
};

} // namespace velmor
