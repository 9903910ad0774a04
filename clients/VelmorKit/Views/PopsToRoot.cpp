#include "VelmorKit/Views/PopsToRoot.h"

#include <utility>

namespace velmor {

PopsToRoot::PopsToRoot(const QProperty<int>& rootToken, std::function<void()> popToRoot)
    : popToRoot_(std::move(popToRoot)) {
    seen_.setBinding([&rootToken] { return rootToken.value(); });
    notifier_ = seen_.addNotifier([this] {
        // The stack may be torn down by what it is told; call a copy.
        const auto popToRoot = popToRoot_;
        popToRoot();
    });
}

} // namespace velmor
