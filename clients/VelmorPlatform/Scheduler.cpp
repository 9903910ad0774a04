#include "VelmorPlatform/Scheduler.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor {
namespace {

constexpr Instant never = Instant::max();

struct Turn {
    Instant deadline;
    std::uint64_t order;

    auto operator<=>(const Turn&) const = default;
};

} // namespace

struct Task::Entry {
    Scheduler* scheduler;
    Turn turn;
    Work work;
};

struct Scheduler::Queue {
    std::map<Turn, std::shared_ptr<Task::Entry>> entries;
    std::uint64_t nextOrder = 0;
};

Task& Task::operator=(Task&& other) noexcept {
    Task replaced;
    replaced.entry_ = std::exchange(entry_, std::move(other.entry_));
    return *this;
}

void Task::cancel() {
    // Work that waits belongs to the queue, which only the main thread may change. A refused cancel
    // leaves the handle as it was; one whose work no longer waits may go on any thread.
    if (const std::shared_ptr<Entry> waiting = entry_.lock())
        waiting->scheduler->requireOwnThread();
    // The queue is an entry's only owner, so it outlives this borrowed pointer's last use.
    if (Entry* entry = std::exchange(entry_, {}).lock().get()) {
        Scheduler* scheduler = entry->scheduler;
        const Work dropped = scheduler->take(*entry);
        scheduler->deadlineChanged();
    }
}

Scheduler::Scheduler() : queue_(std::make_unique<Queue>()) {}

Scheduler::~Scheduler() {
    // One at a time, because dropping work may cancel other work.
    while (!queue_->entries.empty())
        take(*queue_->entries.begin()->second);
}

void Scheduler::requireOwnThread(std::source_location call) const {
    if (std::this_thread::get_id() != thread_) [[unlikely]]
        throw std::logic_error(std::string(call.function_name()) +
                               " was called on another thread; it must be called on the main "
                               "thread, the one that made the scheduler");
}

Task Scheduler::after(Duration delay, Work work) {
    requireOwnThread();
    const Instant start = now();
    return enqueue(start + std::clamp(delay, Duration::zero(), never - start), std::move(work));
}

std::optional<Instant> Scheduler::nextDeadline() const {
    if (queue_->entries.empty() || queue_->entries.begin()->first.deadline == never)
        return std::nullopt;
    return queue_->entries.begin()->first.deadline;
}

void Scheduler::runDueWork() {
    const Turn end{now(), queue_->nextOrder};
    while (!queue_->entries.empty() && queue_->entries.begin()->first < end)
        take (*queue_->entries.begin()->second)();
    deadlineChanged();
}

Task Scheduler::afterBackground(Work background, Work work) {
    requireOwnThread();
    Task task = enqueue(never, std::move(work));
    runInBackground(std::move(background), [this, waiting = task.entry_] {
        if (const auto entry = waiting.lock()) {
            queue_->entries.erase(entry->turn);
            entry->turn = {now(), queue_->nextOrder++};
            queue_->entries.emplace(entry->turn, entry);
            deadlineChanged();
        }
    });
    return task;
}

Task Scheduler::enqueue(Instant deadline, Work work) {
    const Turn turn{deadline, queue_->nextOrder++};
    auto entry = std::make_shared<Task::Entry>(Task::Entry{this, turn, std::move(work)});
    Task task;
    task.entry_ = entry;
    queue_->entries.emplace(turn, std::move(entry));
    deadlineChanged();
    return task;
}

Work Scheduler::take(Task::Entry& entry) {
    Work work = std::move(entry.work);
    queue_->entries.erase(Turn(entry.turn));
    return work;
}

} // namespace velmor
