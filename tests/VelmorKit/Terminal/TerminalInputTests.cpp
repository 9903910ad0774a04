#include "VelmorKit/Terminal/TerminalInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor {
namespace {

struct BoundInput {
    TerminalInput input;
    std::vector<std::string> texts;
    std::vector<std::pair<TerminalKey, TerminalModifiers>> keys;
    bool result = true;

    BoundInput() {
        input.bind(
            [this](std::string_view text) {
                texts.emplace_back(text);
                return result;
            },
            [this](TerminalKey key, const TerminalModifiers& modifiers) {
                keys.emplace_back(key, modifiers);
                return result;
            });
    }
};

TEST(TerminalInput, StartsClosedAndSendsNothingUnbound) {
    TerminalInput input;
    EXPECT_FALSE(input.acceptsInput());
    EXPECT_TRUE(input.isPresented());
    EXPECT_TRUE(input.isTransportWritable());
    input.setHasAuthority(true);
    EXPECT_TRUE(input.acceptsInput());
    EXPECT_FALSE(input.paste("ls\n"));
    EXPECT_FALSE(input.press(TerminalKey::enter));
}

TEST(TerminalInput, OpensOnlyWhenAllThreeHold) {
    struct Case {
        bool authority, presented, writable;
    };
    for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false},
                         Case{true, true, true}}) {
        BoundInput bound;
        bound.input.setHasAuthority(c.authority);
        bound.input.setPresented(c.presented);
        bound.input.setTransportWritable(c.writable);
        const bool open = c.authority && c.presented && c.writable;
        EXPECT_EQ(bound.input.acceptsInput(), open);
        EXPECT_EQ(bound.input.paste("x"), open);
        EXPECT_EQ(bound.input.press(TerminalKey::controlC, {TerminalModifier::option}), open);
        EXPECT_EQ(bound.texts.size(), open ? 1U : 0U);
        EXPECT_EQ(bound.keys.size(), open ? 1U : 0U);
    }
}

TEST(TerminalInput, ForwardsTheBoundResultAndRefusesEmptyText) {
    BoundInput bound;
    bound.input.setHasAuthority(true);
    EXPECT_FALSE(bound.input.paste(""));
    EXPECT_TRUE(bound.texts.empty());

    bound.result = false;
    EXPECT_FALSE(bound.input.paste("echo"));
    EXPECT_FALSE(bound.input.press(TerminalKey::function12, {TerminalModifier::command}));
    ASSERT_EQ(bound.texts, std::vector<std::string>{"echo"});
    ASSERT_EQ(bound.keys.size(), 1U);
    EXPECT_EQ(bound.keys[0].first, TerminalKey::function12);
    EXPECT_EQ(bound.keys[0].second, TerminalModifiers{TerminalModifier::command});
}

TEST(TerminalInput, NotifiesWhenTheGateChanges) {
    TerminalInput input;
    int changes = 0;
    auto observer = input.observeAcceptsInput([&] { ++changes; });
    input.setHasAuthority(true);
    input.setTransportWritable(false);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(input.acceptsInput());
}

} // namespace
} // namespace velmor
