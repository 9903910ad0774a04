#include "VelmorKit/Terminal/TerminalModels.h"
#include "VelmorKit/Terminal/TouchScroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace velmor {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

TEST(TerminalModifier, RawValuesMatchExactly) {
    EXPECT_EQ(terminalModifier("control"), TerminalModifier::control);
    EXPECT_EQ(terminalModifier("option"), TerminalModifier::option);
    EXPECT_EQ(terminalModifier("command"), TerminalModifier::command);
    EXPECT_EQ(terminalModifier("Control"), std::nullopt);
    EXPECT_EQ(terminalModifier("shift"), std::nullopt);
    EXPECT_EQ(terminalModifier(""), std::nullopt);
}

TEST(TerminalGeometry, LabelsAndHashesBothFields) {
    EXPECT_EQ((TerminalGeometry{24, 80}).accessibilityLabel(),
              "Host terminal geometry, 80 columns by 24 rows");
    EXPECT_EQ((TerminalGeometry{4294967295U, 0}).accessibilityLabel(),
              "Host terminal geometry, 0 columns by 4294967295 rows");
    const std::unordered_set<TerminalGeometry> set{{24, 80}, {80, 24}, {24, 80}};
    EXPECT_EQ(set.size(), 2U);
}

TEST(TerminalSubmissionOutcome, OnlyARefusalComparesItsMessage) {
    using Outcome = TerminalSubmissionOutcome;
    EXPECT_EQ(Outcome::refused("busy"), Outcome::refused("busy"));
    EXPECT_NE(Outcome::refused("busy"), Outcome::refused("gone"));
    EXPECT_NE(Outcome::refused(""), Outcome::unknown());
    EXPECT_NE(Outcome::written(), Outcome::cancelled());
    EXPECT_EQ((Outcome{Outcome::Kind::written, "stray"}), Outcome::written());
    EXPECT_EQ((Outcome{Outcome::Kind::unknown, "stray"}), Outcome::unknown());
}

TEST(TouchScroll, LinesForDrag) {
    EXPECT_EQ(TouchScroll::lines(40, TouchScroll::pointsPerLine), 2);
    EXPECT_EQ(TouchScroll::lines(-30, 20), -1.5);
    EXPECT_EQ(TouchScroll::lines(40, 0), 0);
    EXPECT_EQ(TouchScroll::lines(40, -20), 0);
    EXPECT_EQ(TouchScroll::lines(infinity, 20), 0);
    EXPECT_EQ(TouchScroll::lines(notANumber, 20), 0);
    EXPECT_EQ(TouchScroll::lines(40, infinity), 0);
}

TEST(TouchScroll, StartsAFlingOnlyAboveTheMinimumAndClampsIt) {
    EXPECT_FALSE(TouchScroll::Deceleration(4.9).isActive());
    EXPECT_FALSE(TouchScroll::Deceleration(notANumber).isActive());
    EXPECT_FALSE(TouchScroll::Deceleration(infinity).isActive());
    TouchScroll::Deceleration slow(4.9);
    EXPECT_EQ(slow.advance(1.0 / 60), 0);
    EXPECT_EQ(TouchScroll::Deceleration(50'000).initialVelocity(), 12'000);
    EXPECT_EQ(TouchScroll::Deceleration(-50'000).initialVelocity(), -12'000);
    EXPECT_TRUE(TouchScroll::Deceleration(-5).isActive());
}

TEST(TouchScroll, BadStepsStopTheFlingAndZeroKeepsIt) {
    for (const double step : {0.1, -0.01, notANumber, infinity}) {
        TouchScroll::Deceleration fling(1000);
        EXPECT_EQ(fling.advance(step), 0);
        EXPECT_FALSE(fling.isActive());
    }
    TouchScroll::Deceleration fling(1000);
    EXPECT_EQ(fling.advance(0), 0);
    EXPECT_TRUE(fling.isActive());
    EXPECT_EQ(fling.elapsed(), 0);
}

TEST(TouchScroll, AFlingDecaysToRestShortOfItsLimit) {
    TouchScroll::Deceleration fling(1000);
    double travelled = 0;
    int steps = 0;
    while (fling.isActive()) {
        travelled += fling.advance(1.0 / 60);
        ++steps;
    }
    EXPECT_EQ(steps, 159);
    EXPECT_NEAR(travelled, 497.0, 0.1);
    EXPECT_LT(travelled, 1000 / std::fabs(1000 * std::log(0.998)));
    EXPECT_EQ(fling.advance(1.0 / 60), 0);

    TouchScroll::Deceleration backwards(-1000);
    EXPECT_LT(backwards.advance(1.0 / 60), 0);
}

TEST(TouchScroll, NoFlingMovesAfterEightSeconds) {
    TouchScroll::Deceleration fling(12'000);
    double last = 0;
    while (fling.isActive()) {
        last = fling.advance(1.0 / 15);
        ASSERT_LE(fling.elapsed(), 8.0);
    }
    EXPECT_GT(last, 0);
    EXPECT_LE(fling.elapsed(), 8.0);
    EXPECT_EQ(fling.advance(1.0 / 15), 0);
}

} // namespace
} // namespace velmor
