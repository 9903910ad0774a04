#include "VelmorKit/Link/Session/ConnectionLifecycle.h"

#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Lifetime.h"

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
    ended->disconnect();
    client_ = nullptr;
    hasFreshSnapshot_ = false;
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
