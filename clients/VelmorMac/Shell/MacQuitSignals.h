#pragma once

#include "VelmorPlatform/FileDescriptor.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmor {

/// Turns SIGTERM and SIGINT into a call on the event loop, so that they take the quit path. Only
/// one may exist at a time.
class MacQuitSignals {
public:
    explicit MacQuitSignals(std::function<void()> onQuit);
    ~MacQuitSignals();

private:
    std::function<void()> onQuit_;
    FileDescriptor reading_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velmor
