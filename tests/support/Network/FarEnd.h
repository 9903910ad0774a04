#pragma once

#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

namespace velmor::testing {

/// The test's side of one fake network object.
template <class Interface>
class FarEnd {
public:
    explicit FarEnd(Scheduler& scheduler) : scheduler_(scheduler) {}

    /// False once the owner has closed or destroyed the object.
    bool isAttached() const { return object_ != nullptr; }

protected:
    void attach(Interface& object) { object_ = &object; }

    void detach() {
        object_ = nullptr;
        attachment_.renew();
    }

    /// Runs `work` with the object on a later turn, unless it is detached by then.
    void later(std::function<void(Interface&)> work) {
        if (!object_)
            return;
        scheduler_.post(attachment_.guard([this, work = std::move(work)] { work(*object_); }))
            .detach();
    }

    Scheduler& scheduler_;

private:
    Interface* object_ = nullptr;
    Lifetime attachment_;
};

} // namespace velmor::testing
