#include "VelmorKit/Push/SettingsViewModel.h"

#include "support/ManualScheduler.h"

#include <gmock/gmock.h>

namespace velmor {
namespace {

using State = PushRegistrationState;
using Plain = PushRegistrationStateCases::Plain;
using Failed = PushRegistrationStateCases::Failed;

const Bytes studio = {1};
const Bytes laptop = {2};

struct PushFixture : ::testing::Test {
    SettingsViewModel& model(std::map<Bytes, bool> confirmed = {}, std::set<Bytes> uncertain = {}) {
        built.emplace(
            scheduler, 10s, std::move(confirmed), std::move(uncertain),
            [this](const Bytes& device, bool enabled, const State& state) {
                changes.push_back({device, enabled, state});
            },
            [this](const FrameBody& body) -> std::optional<std::uint64_t> {
                sent.push_back(body);
                if (!writes)
                    return std::nullopt;
                return ++sequence;
            });
        return *built;
    }

    void enable(const Bytes& device) {
        built->enablePush(device, Bytes(32, 4), "sandbox", Bytes(32, 9), false);
    }

    WireFrame ack() const { return {.seq = 50, .body = Ack{.inReplyTo = sequence}}; }
    WireFrame error(std::string message, ErrorCode code = ErrorCode::refused) const {
        return {.seq = 51,
                .body =
                    ErrorFrame{.inReplyTo = sequence, .code = code, .message = std::move(message)}};
    }

    struct Change {
        Bytes device;
        bool enabled;
        State state;
        bool operator==(const Change&) const = default;
    };

    testing::ManualScheduler scheduler;
    std::optional<SettingsViewModel> built;
    std::vector<Change> changes;
    std::vector<FrameBody> sent;
    std::uint64_t sequence = 0;
    bool writes = true;
};

TEST_F(PushFixture, TakesBackWhatWasKept) {
    auto& settings = model({{studio, true}, {laptop, false}}, {studio, Bytes{3}});
    EXPECT_EQ(settings.pushState(studio), State(Failed{ErrorCode::outcomeUnknown}));
    EXPECT_TRUE(settings.isEnabled(studio));
    EXPECT_EQ(settings.pushState(laptop), State(Plain::notRegistered));
    EXPECT_EQ(settings.pushState(Bytes{3}), State(Plain::notRegistered));
    EXPECT_FALSE(settings.isEnabled(Bytes{3}));
    EXPECT_TRUE(changes.empty());
}

TEST_F(PushFixture, RegistersOneRequestAtATimeAndSettlesOnTheAck) {
    auto& settings = model();
    enable(studio);
    ASSERT_EQ(sent.size(), 1u);
    const auto& request = std::get<RegisterPush>(sent[0]);
    EXPECT_TRUE(request.enabled);
    EXPECT_EQ(request.environment, "sandbox");
    EXPECT_EQ(settings.pushState(studio), State(Plain::registering));

    enable(studio);
    EXPECT_EQ(sent.size(), 1u);
    enable(laptop);
    EXPECT_EQ(sent.size(), 2u);

    settings.receive(ack(), studio); // answers the laptop's number
    EXPECT_EQ(settings.pushState(studio), State(Plain::registering));
    settings.receive(ack(), laptop);
    EXPECT_EQ(settings.pushState(laptop), State(Plain::registered));
    EXPECT_TRUE(settings.isEnabled(laptop));

    settings.disablePush(laptop);
    settings.receive(ack(), laptop);
    EXPECT_EQ(settings.pushState(laptop), State(Plain::notRegistered));
    EXPECT_FALSE(settings.isEnabled(laptop));
    EXPECT_EQ(changes.back(), (Change{laptop, false, Plain::notRegistered}));
}

TEST_F(PushFixture, AnUnansweredRequestEndsUnknownAndIsNotRepeated) {
    auto& settings = model();
    enable(studio);
    scheduler.advance(9s);
    EXPECT_EQ(settings.pushState(studio), State(Plain::registering));
    scheduler.advance(1s);
    EXPECT_EQ(settings.pushState(studio), State(Failed{ErrorCode::outcomeUnknown}));
    scheduler.advance(60s);
    EXPECT_EQ(sent.size(), 1u);
    const auto count = changes.size();
    settings.disconnect(studio);
    settings.receive(ack(), studio);
    EXPECT_EQ(changes.size(), count);
}

TEST_F(PushFixture, KeepsOnlyARefusalMessageWorthShowing) {
    auto& settings = model();
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"  Push is off on this host \n", "Push is off on this host"},
        {" \t\n", std::nullopt},
        {std::string(513, 'a'), std::nullopt},
        {"two\nlines", std::nullopt},
        {"two\u2028lines", std::nullopt},
        {"two\u2029paragraphs", std::nullopt},
        {"a\ttab", std::nullopt},
    };
    for (const auto& [message, shown] : cases) {
        enable(studio);
        settings.receive(error(message), studio);
        EXPECT_EQ(settings.pushState(studio), State(Failed{ErrorCode::refused}));
        EXPECT_EQ(settings.pushFailureMessage(studio), shown) << message;
    }
    // A new request removes the message first, even when it is refused before it is sent.
    enable(studio);
    settings.receive(error("kept"), studio);
    settings.enablePush(studio, {}, "sandbox", Bytes(32, 9), false);
    EXPECT_FALSE(settings.pushFailureMessage(studio));
    EXPECT_EQ(settings.pushState(studio), State(Failed{ErrorCode::refused}));
}

TEST_F(PushFixture, ARequestThatCannotBeWrittenSettlesAtOnce) {
    auto& settings = model();
    writes = false;
    enable(studio);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].state, State(Plain::registering));
    EXPECT_EQ(changes[1].state, State(Failed{ErrorCode::outcomeUnknown}));
    EXPECT_EQ(settings.pushState(studio), State(Failed{ErrorCode::outcomeUnknown}));
    EXPECT_FALSE(scheduler.hasPendingWork());
}

} // namespace
} // namespace velmor
