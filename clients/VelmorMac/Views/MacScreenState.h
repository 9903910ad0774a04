#pragma once

#include <QProperty>

#include <array>
#include <functional>

namespace velmor {

/// What a screen shows, worked out from the models by `present` and worked out again whenever a
/// model value that it read changes; `changed` is called after each change.
///
/// Qt 6.4 crashes when a binding comes to read more values than ever before while the changes of
/// an update group are being delivered: its list of dependencies grows and moves while Qt walks
/// it. So the first evaluation also reads a set of spare values, and the list keeps room for that
/// many dependencies from then on.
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
    /// More than any screen reads.
    static constexpr std::size_t roomForDependencies = 48;

    std::function<State()> present_;
    std::array<QProperty<bool>, roomForDependencies> spares_;
    bool primed_ = false;
    QProperty<State> state_;
    QPropertyNotifier notifier_;
};

} // namespace velmor
