#pragma once

#include <QProperty>
#include <QQmlPropertyMap>
#include <QVariantMap>

#include <array>
#include <functional>

namespace velmor {

/// What a screen or the menu-bar icon shows, worked out from the models by `present` and worked out
/// again whenever a model value that it read changes; `changed` is called after each change. Any
/// binding over the models whose reads vary in number is made with one.
///
/// Qt 6.4 keeps one dependency for every read of a value, repeated reads included, and crashes
/// when a binding that it evaluates while delivering a change (in an update group or not) comes to
/// read more values than its list of dependencies has room for: the list grows and moves while Qt
/// still points into it. The list keeps its room from one evaluation to the next, so the first
/// evaluation also reads a set of spare values, and every later one may read that many more than
/// the first without the list moving. A screen reads some values once for each of its rows, so the
/// room bounds how far a screen can grow in one change: about two hundred rows from none.
template <class State>
class MacScreenState {
public:
    MacScreenState(std::function<State()> present, std::function<void()> changed)
        : present_(std::move(present)) {
        state_.setBinding([this] {
            if (!primed_) {
                primed_ = true;
                for (const QProperty<bool>& spare : spares_)
                    (void)spare.value();
            }
            return present_();
        });
        notifier_ = state_.addNotifier(std::move(changed));
    }

    MacScreenState(const MacScreenState&) = delete;
    MacScreenState& operator=(const MacScreenState&) = delete;

    const State& value() const { return state_.value(); }

private:
    /// The reads that an evaluation may add to those of the first.
    static constexpr std::size_t roomForDependencies = 1024;

    std::function<State()> present_;
    std::array<QProperty<bool>, roomForDependencies> spares_;
    bool primed_ = false;
    QProperty<State> state_;
    QPropertyNotifier notifier_;
};

/// Gives each of `values` to the map that a view reads a screen's single values from. A value
/// that is the same as before tells nothing, so only the bindings that read a changed one run.
inline void assignValues(QQmlPropertyMap& map, const QVariantMap& values) {
    for (auto value = values.begin(); value != values.end(); ++value)
        map.insert(value.key(), value.value());
}

} // namespace velmor
