#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace velmor::testing {

/// An application's own parse with the markdown library and its strikethrough extension, in the
/// parser's turn, which stops in the middle of its inlines until it is let go, as a long parse on
/// another thread is caught there.
class HeldParse {
public:
    /// Parses "@", where it is held, then "~~struck~~", and tells whether that came out struck.
    bool struck();

    /// True while `struck` is held.
    bool isHeld() const { return held_; }

    /// Lets `struck` go on, now or when it comes to be held.
    void letGo();

    /// Where `struck` is held, within the parse.
    void holdUntilLetGo();

private:
    std::atomic<bool> held_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool letGo_ = false;
};

} // namespace velmor::testing
