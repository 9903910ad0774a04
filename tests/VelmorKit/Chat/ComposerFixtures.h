#pragma once

#include "VelmorKit/Chat/ChatComposer.h"
#include "VelmorKit/Common/FrameSender.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmor::testing {

inline constexpr std::string_view paneId = "pane-1";
inline constexpr std::uint64_t paneEpoch = 7;

/// A chat state that the core's guards admit for the test pane.
inline ChatState readyState(std::uint64_t generation = 1, std::string sessionId = "s1") {
    ChatState state;
    state.epoch = paneEpoch;
    state.sessionId = std::move(sessionId);
    state.generation = generation;
    state.subscriptionId = 5;
    state.sequence = 1;
    state.health = ChatHealth::ready;
    state.capabilities = ChatCapabilities{.inputMode = ChatInputMode::paste, .media = true};
    return state;
}

/// Records every frame a model writes, under rising sequence numbers, or refuses to write.
struct SentFrames {
    std::vector<FrameBody> bodies;
    std::vector<std::uint64_t> sequences;
    bool writable = true;
    std::uint64_t next = 100;
    /// Runs once, before the next frame is written, as the link tells its observers first.
    std::function<void()> beforeWrite;

    FrameSender sender() {
        return [this](FrameBody body) -> std::optional<std::uint64_t> {
            if (const auto observe = std::exchange(beforeWrite, nullptr))
                observe();
            if (!writable)
                return std::nullopt;
            bodies.push_back(std::move(body));
            sequences.push_back(++next);
            return next;
        };
    }

    template <class Body>
    const Body& last() const {
        const Body* body = bodies.empty() ? nullptr : std::get_if<Body>(&bodies.back());
        if (!body)
            throw std::logic_error("the last frame is of another kind");
        return *body;
    }

    std::uint64_t lastSequence() const { return sequences.back(); }
};

inline WireFrame frame(FrameBody body) {
    return WireFrame{.seq = 1, .body = std::move(body)};
}

inline ErrorFrame errorFor(std::uint64_t inReplyTo, ErrorCode code, std::string message = "") {
    ErrorFrame error;
    error.inReplyTo = inReplyTo;
    error.code = code;
    error.message = std::move(message);
    return error;
}

/// A composer of the test pane, made in terminal mode, that writes into `sent`.
class ComposerTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    SentFrames sent;
    ChatComposer composer{scheduler, std::string(paneId), paneEpoch,
                          "claude",  "/srv/app",          sent.sender()};
};

} // namespace velmor::testing
