#include "VelmorKit/Mac/Service/MacLoginService.h"

namespace velmor {

void MacLoginService::waitUntilUnregistered(Scheduler& scheduler, Task& task, int maxAttempts,
                                            Duration pollInterval, Completion<> done) const {
    if (maxAttempts <= 0 || status() == LoginItemStatus::notRegistered) {
        task = scheduler.post(std::move(done));
        return;
    }
    task = scheduler.after(pollInterval, [=, this, &scheduler, &task] {
        waitUntilUnregistered(scheduler, task, maxAttempts - 1, pollInterval, done);
    });
}

} // namespace velmor
