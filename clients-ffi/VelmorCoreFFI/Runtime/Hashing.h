#pragma once

#include "VelmorCoreFFI/Runtime/RecordLayouts.h"

#include <bit>
#include <cstddef>
#include <functional>

namespace velmor {

/// Folds values into one hash. Counts, presence marks and cases go in before what they introduce,
/// so that moving a value from one field to the next changes the result.
class Hasher {
public:
    /// The visitors name `this` where they use it. In a template, Clang does not count the implied
    /// `this` of a member call that depends on a generic lambda's parameter as a use of the
    /// capture, and warns that the capture is unused; a written `this` counts.
    template <class T>
    void add(const T& value) {
        if constexpr (FfiRecord<T>) {
            forEachField(value, typename FfiLayout<T>::Fields{},
                         [this](const auto& field) { this->add(field); });
        } else if constexpr (FfiUnion<T>) {
            mix(value.index());
            std::visit([this](const auto& fields) { this->add(fields); }, value);
        } else {
            mix(std::hash<T>()(value));
        }
    }

    template <class T>
    void add(const std::optional<T>& value) {
        mix(value.has_value());
        if (value)
            add(*value);
    }

    template <class T>
    void add(const std::vector<T>& values) {
        mix(values.size());
        for (const T& value : values)
            add(value);
    }

    void add(const Bytes& bytes) {
        add(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    std::size_t result() const { return state_; }

private:
    /// 2^64 divided by the golden ratio, which spreads neighbouring numbers far apart.
    static constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15;

    void mix(std::uint64_t word) { state_ = std::rotl((state_ ^ word) * multiplier, 29); }

    std::uint64_t state_ = multiplier;
};

template <class T>
std::size_t ValueHash<T>::operator()(const T& value) const noexcept {
    Hasher hasher;
    hasher.add(value);
    return hasher.result();
}

} // namespace velmor
