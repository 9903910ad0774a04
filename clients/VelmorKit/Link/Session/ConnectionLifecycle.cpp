#include "VelmorKit/Link/Session/ConnectionLifecycle.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {

void ConnectionLifecycle::enterForeground() {
    if (client())
        return;
    hasFreshSnapshot_ = false;
    const std::shared_ptr<SessionClient> made = makeClient_();
    client_ = made;
    made->connect();
}

void ConnectionLifecycle::enterBackground() {
    const std::shared_ptr<SessionClient> ended = client();
    if (!ended)
        return;
    // The client tells of its end, and the lifecycle of its own, once the lifecycle is settled:
    // their observers may free it.
    const UpdateGroup group;
    client_ = nullptr;
    hasFreshSnapshot_ = false;
    const auto alive = lifetime_.watch();
    ended->disconnect();
    if (alive)
        notify(closeTransport_);
}

std::optional<std::uint64_t> ConnectionLifecycle::send(FrameBody body) {
    const std::shared_ptr<SessionClient> current = client();
    return current ? current->send(std::move(body)) : std::nullopt;
}

void ConnectionLifecycle::receive(ByteSpan bytes) {
    const std::shared_ptr<SessionClient> current = client();
    if (!current)
        return;
    const std::optional<WireFrame> frame = current->receive(bytes, 1);
    // The client may have been replaced while it handled the frame.
    if (frame && holds<CatalogSnapshot>(frame->body) && client() == current)
        hasFreshSnapshot_ = true;
}

} // namespace velmor
