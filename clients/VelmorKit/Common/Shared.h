#pragma once

#include <memory>
#include <utility>

namespace velmor {

/// An immutable value made once and handed around by reference: copying one shares the value, so a
/// picture or a view's row costs nothing more for each list that shows it. Two compare equal when
/// they share their value or their values are equal, which makes comparing a list that kept its
/// entries cost a pointer an entry.
template <class T>
class Shared {
public:
    explicit Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_.get(); }
    const T* get() const { return value_.get(); }

    /// Whether the two hold the very same value, not merely an equal one.
    bool isSame(const Shared& other) const { return value_ == other.value_; }

    bool operator==(const Shared& other) const { return isSame(other) || *value_ == *other.value_; }
    bool operator==(const T& value) const { return *value_ == value; }

private:
    std::shared_ptr<const T> value_;
};

} // namespace velmor
