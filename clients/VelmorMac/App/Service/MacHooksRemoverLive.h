#pragma once

#include "VelmorKit/Mac/Local/LocalControlClient.h"
#include "VelmorKit/Mac/Service/MacHooksRemover.h"

namespace velmor {

/// Has the service uninstall the hooks of every profile that still has them, one after another. It
/// stops at the first refusal or doubt, and undoes nothing.
class MacHooksRemoverLive final : public MacHooksRemover {
public:
    explicit MacHooksRemoverLive(LocalControlClient& client) : client_(client) {}

    void removeHooks(Completion<Result> done) override;

private:
    LocalControlClient& client_;
};

} // namespace velmor
