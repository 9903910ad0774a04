#pragma once

#include <memory>
#include <utility>

namespace velmor {

/// A member that lets callbacks learn whether its owner is still there. Main thread only.
class Lifetime {
public:
    /// True until the lifetime ends or is renewed.
    class Watch {
    public:
        explicit operator bool() const { return !token_.expired(); }

    private:
        friend class Lifetime;
        std::weak_ptr<void> token_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    /// Take one before a call that may destroy the owner, and test it afterwards.
    Watch watch() const {
        Watch watch;
        watch.token_ = token_;
        return watch;
    }

    /// Wraps a callback so that it does nothing once the lifetime has ended or was renewed.
    template <class Callback>
    auto guard(Callback callback) const {
        return [alive = watch(), callback = std::move(callback)](auto&&... arguments) mutable {
            if (alive)
                callback(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    /// Disowns every watch and guarded callback made so far.
    void renew() { token_ = std::make_shared<char>(); }

private:
    std::shared_ptr<void> token_ = std::make_shared<char>();
};

/// Calls an event handler, if one is set. It runs as a copy, so it may replace itself or destroy
/// its owner.
template <class Handler, class... Arguments>
void notify(Handler handler, Arguments&&... arguments) {
    if (handler)
        handler(std::forward<Arguments>(arguments)...);
}

} // namespace velmor
