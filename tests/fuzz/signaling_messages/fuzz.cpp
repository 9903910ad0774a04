// Plays a signaling server to one relay connect: each line of the input is one message, in which
// "\n" stands for a line break, so that an answer can span its lines. The connect must end exactly
// once, close its signaling socket, and stay within the candidate budget.

#include "VelmorKit/Link/Relay/WANDirectSocket.h"
#include "VelmorPlatform/Text.h"
#include "support/ManualScheduler.h"
#include "support/Network/FakeNetwork.h"

#include <cstdlib>

using namespace velmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testing::ManualScheduler scheduler;
    testing::FakeNetwork network(scheduler);
    int completions = 0;
    std::shared_ptr<WANDirectSocket> socket;
    const auto sequence = WANDirectSocket::connect(
        scheduler, network, {"https://s.example", Bytes(33, 2), Bytes(16, 7)}, [&](auto result) {
            ++completions;
            socket = result.value_or(nullptr);
        });
    scheduler.runUntilIdle();

    testing::FakeWebSocket& server = *network.webSockets.front();
    server.open();
    for (const std::string_view line : Text::split(textOf({data, size}), '\n'))
        server.deliver(toBytes(Text::replacing(line, "\\n", "\n")));
    scheduler.runUntilIdle();
    for (const auto& peer : network.peers)
        peer->connect();
    scheduler.advance(46s);

    if (completions != 1 || server.isAttached())
        std::abort();
    for (const auto& peer : network.peers) {
        if (peer->remoteCandidates.size() > 64 || peer->isAttached() != (socket != nullptr))
            std::abort();
    }
    return 0;
}
