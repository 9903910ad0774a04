#pragma once

namespace velmor::testing {

/// Turns the platform's accessibility on while it lives, as the bridge of an assistive technology
/// does when one starts, and restores it after. Views made meanwhile are made with accessibility
/// on; those made before learn of it. The off-screen platform never turns it on by itself.
class AssistiveTechnology {
public:
    AssistiveTechnology();
    ~AssistiveTechnology();

    AssistiveTechnology(const AssistiveTechnology&) = delete;
    AssistiveTechnology& operator=(const AssistiveTechnology&) = delete;

private:
    bool wasActive_;
};

} // namespace velmor::testing
