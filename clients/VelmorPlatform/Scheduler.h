#pragma once

#include "VelmorPlatform/Time.h"

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <thread>

namespace velmor {

/// Receives the result of an asynchronous operation, on the main thread and on a later turn.
template <class... Result>
using Completion = std::function<void(Result...)>;

using Work = std::move_only_function<void()>;

class Scheduler;

/// Work that waits for its turn. Destroying or overwriting the handle cancels it; the work itself
/// may do either while it runs. Cancelling work that still waits, as both do, belongs to the
/// scheduler's thread like asking for it: elsewhere `cancel()` throws `std::logic_error`, which
/// ends the process from the destructor or the assignment. A handle whose work has run or was
/// dropped may go on any thread.
class Task {
public:
    Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept;
    ~Task() { cancel(); }

    void cancel();

    /// Lets the work run although the handle goes away.
    void detach() { entry_.reset(); }

    /// False once the work has begun or was cancelled.
    bool isPending() const { return !entry_.expired(); }

private:
    friend class Scheduler;
    struct Entry;

    std::weak_ptr<Entry> entry_;
};

/// The one source of time and deferred work. It belongs to the main thread, the one that makes it:
/// work asked for on another thread throws `std::logic_error`. Work starts on a later turn, never
/// inside the call that asked for it, by deadline and then in the order asked.
class Scheduler {
public:
    Scheduler();
    virtual ~Scheduler();

    /// Throws `std::logic_error`, naming `call` and the main thread, unless it runs on the thread
    /// that made the scheduler. The entry points of whatever takes a scheduler check with it, so
    /// that a call from another thread fails at once rather than racing the main thread.
    void requireOwnThread(std::source_location call = std::source_location::current()) const;

    virtual Instant now() const = 0;
    virtual Date wallClock() const = 0;

    [[nodiscard]] Task post(Work work) { return after(Duration::zero(), std::move(work)); }

    /// A negative delay counts as none; one beyond the clock's range never ends.
    [[nodiscard]] Task after(Duration delay, Work work);

    /// Runs `compute` on another thread, then `done` with its result on the main thread. Cancelling
    /// drops the result but doesn't stop `compute`, which must own all that it uses.
    template <class Compute, class Done>
    [[nodiscard]] Task offload(Compute compute, Done done) {
        auto result = std::make_shared<std::optional<decltype(compute())>>();
        return afterBackground(
            [result, compute = std::move(compute)]() mutable { result->emplace(compute()); },
            [result, done = std::move(done)]() mutable { done(std::move(**result)); });
    }

protected:
    std::optional<Instant> nextDeadline() const;

    /// One turn: runs the work that was due when the turn began.
    void runDueWork();

    /// Tells a subclass that `nextDeadline()` may have changed.
    virtual void deadlineChanged() {}

    /// Runs `work` off the main thread and then `finished` on it.
    virtual void runInBackground(Work work, std::function<void()> finished) = 0;

private:
    friend class Task;
    struct Queue;

    Task afterBackground(Work background, Work work);
    Task enqueue(Instant deadline, Work work);
    Work take(Task::Entry& entry);

    std::unique_ptr<Queue> queue_;
    const std::thread::id thread_ = std::this_thread::get_id();
};

} // namespace velmor
