#include "VelmorKit/Onboarding/FoldClock.h"
#include "VelmorKit/Onboarding/FoldMark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

namespace velmor {
namespace {

using namespace FoldMark;

std::set<char> glyphsOf(const Layer& layer) {
    std::set<char> glyphs;
    for (const auto& row : layer.rows)
        glyphs.insert(row.begin(), row.end());
    return glyphs;
}

bool isBlank(const std::string& row) {
    return row.find_first_not_of(' ') == std::string::npos;
}

std::size_t leadingBlankRows(const Layer& layer) {
    std::size_t count = 0;
    while (count < layer.rows.size() && isBlank(layer.rows[count]))
        ++count;
    return count;
}

/// Where the last glyph of any row stands, plus one: the table's longest row.
std::size_t inkWidth(const Layer& layer) {
    std::size_t width = 0;
    for (const auto& row : layer.rows)
        if (!isBlank(row))
            width = std::max(width, row.find_last_not_of(' ') + 1);
    return width;
}

TEST(FoldMark, TheFinalMarkKeepsToItsGridAndCharacters) {
    EXPECT_EQ(rows(), 43);
    EXPECT_EQ(columns(), 64);
    const auto& mark = layers();
    ASSERT_EQ(mark.size(), 3u);
    for (const auto& layer : mark) {
        ASSERT_EQ(layer.rows.size(), 43u);
        for (const auto& row : layer.rows)
            EXPECT_EQ(row.size(), 64u);
    }
    const auto& [sage, bone, ember] = std::tie(mark[0], mark[1], mark[2]);
    EXPECT_EQ(sage.tone, Tone::sage);
    EXPECT_EQ(glyphsOf(sage), (std::set<char>{' ', ':', '+', '=', '#'}));
    EXPECT_EQ(leadingBlankRows(sage), 6u);
    EXPECT_EQ(inkWidth(sage), 61u);
    EXPECT_EQ(bone.tone, Tone::bone);
    EXPECT_EQ(glyphsOf(bone), (std::set<char>{' ', '#', '@'}));
    EXPECT_EQ(leadingBlankRows(bone), 3u);
    EXPECT_EQ(inkWidth(bone), 64u);
    EXPECT_EQ(ember.tone, Tone::ember);
    EXPECT_EQ(ember.rows[1], std::string(30, ' ') + "@@@@" + std::string(30, ' '));
    EXPECT_EQ(ember.rows[2], ember.rows[1]);
    EXPECT_TRUE(isBlank(ember.rows[0]));
    for (std::size_t r = 3; r < ember.rows.size(); ++r)
        EXPECT_TRUE(isBlank(ember.rows[r]));
}

TEST(FoldMark, EachCellsJitterComesFromItsPositionAlone) {
    EXPECT_EQ(jitter(0, 0), 0);
    EXPECT_EQ(jitter(0, 1), 37503 / 65536.0);
    EXPECT_EQ(jitter(1, 0), 33763 / 65536.0);
    EXPECT_EQ(jitter(1, 1), 47969 / 65536.0);
    for (int r = 0; r < rows(); ++r)
        for (int c = 0; c < columns(); ++c) {
            EXPECT_GE(jitter(r, c), 0);
            EXPECT_LT(jitter(r, c), 1);
        }
}

TEST(FoldMark, SageAndBoneCellsClimbTheRampInSteps) {
    struct Case {
        char final;
        double elapsed;
        char shown;
    };
    for (const auto tone : {Tone::sage, Tone::bone})
        for (const auto& c : std::vector<Case>{
                 {'@', 0.0, ' '},
                 {'@', 0.1, '.'},
                 {'@', 0.39, '.'},
                 {'@', 0.4, ':'},
                 {'@', 0.8, '+'},
                 {'@', 1.6, '='},
                 {'@', 2.19, '='},
                 {'@', 2.2, '@'},
                 {':', 0.1, '.'},
                 {':', 0.4, ':'},
                 {':', 2.5, ':'},
                 {'+', 1.6, '+'},
                 {'#', 2.2, '#'},
                 {'X', 3.19, ' '},
                 {'X', 3.2, 'X'},
                 {' ', 3.0, ' '},
                 {'@', -1.0, ' '},
                 {'@', std::numeric_limits<double>::quiet_NaN(), ' '},
             })
            EXPECT_EQ(glyph(c.final, tone, 0, 0, c.elapsed), c.shown)
                << c.final << " at " << c.elapsed;

    // A cell of jitter 0.5723 starts 0.458 s in.
    EXPECT_EQ(glyph('@', Tone::sage, 0, 1, 0.45), ' ');
    EXPECT_EQ(glyph('@', Tone::sage, 0, 1, 0.46), '.');
}

TEST(FoldMark, EmberCellsLandLastDirectlyOnTheirGlyph) {
    EXPECT_EQ(glyph('@', Tone::ember, 0, 0, 2.99), ' ');
    EXPECT_EQ(glyph('@', Tone::ember, 0, 0, 3.0), '@');
    const double landing = 3.0 + 47969 / 65536.0 * (assemblyDuration - 3.0);
    EXPECT_EQ(glyph('@', Tone::ember, 1, 1, landing - 1e-9), ' ');
    EXPECT_EQ(glyph('@', Tone::ember, 1, 1, landing), '@');
    EXPECT_TRUE(std::ranges::all_of(frame(2.99)[2].rows, isBlank));
    // Every sage and bone cell has settled by the time the first ember lands.
    const auto landed = frame(3.0);
    EXPECT_EQ(landed[0], layers()[0]);
    EXPECT_EQ(landed[1], layers()[1]);
    EXPECT_NE(landed[2], layers()[2]);
}

TEST(FoldMark, FramesRunFromAnEmptyBoardToTheFinalMark) {
    const Layer blank{Tone::sage, std::vector<std::string>(43, std::string(64, ' '))};
    for (const double elapsed : {0.0, -5.0}) {
        const auto board = frame(elapsed);
        ASSERT_EQ(board.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(board[i].tone, allTones[i]);
            EXPECT_EQ(board[i].rows, blank.rows);
        }
    }
    EXPECT_EQ(frame(3.2), layers());
    EXPECT_EQ(frame(1e9), layers());

    // Midway, every shown glyph is on the way to the final one and the columns stay aligned.
    const auto midway = frame(1.0);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t r = 0; r < 43; ++r) {
            ASSERT_EQ(midway[i].rows[r].size(), 64u);
            for (std::size_t c = 0; c < 64; ++c) {
                const char shown = midway[i].rows[r][c];
                if (shown != ' ') {
                    EXPECT_LE(std::ranges::find(ramp, shown) - ramp.begin(),
                              std::ranges::find(ramp, layers()[i].rows[r][c]) - ramp.begin());
                }
            }
        }
    EXPECT_NE(midway, frame(0.5));
}

TEST(FoldClock, TimesOneAssemblyFromItsFirstBeginning) {
    const Date start = dateFromUnixSeconds(1'800'000'000);
    const auto at = [&](double seconds) { return start + Seconds(seconds); };
    FoldClock clock;
    EXPECT_EQ(clock.elapsed(at(5)), 0);
    EXPECT_EQ(clock.remaining(at(0)), std::nullopt);
    EXPECT_FALSE(clock.settleIfDone(at(10)));

    clock.begin(at(0));
    clock.begin(at(2));
    EXPECT_EQ(clock.start(), at(0));
    EXPECT_FALSE(clock.settled());
    EXPECT_EQ(clock.remaining(at(0)), 3.2);
    EXPECT_EQ(clock.remaining(at(-1)), 3.2);
    EXPECT_EQ(clock.remaining(at(10)), 0);
    EXPECT_EQ(clock.elapsed(at(-1)), 0);
    EXPECT_DOUBLE_EQ(clock.elapsed(at(1.5)), 1.5);
    EXPECT_EQ(clock.elapsed(at(9)), 3.2);

    EXPECT_FALSE(clock.settleIfDone(at(-1)));
    EXPECT_FALSE(clock.settleIfDone(at(3.19)));
    EXPECT_FALSE(clock.settled());
    EXPECT_TRUE(clock.settleIfDone(at(3.2)));
    EXPECT_TRUE(clock.settled());
    EXPECT_EQ(clock.remaining(at(3.2)), std::nullopt);
    EXPECT_EQ(clock.elapsed(at(0)), 3.2);
}

TEST(FoldClock, SettlingAtOnceNeedsNoStart) {
    FoldClock clock;
    clock.settleNow();
    EXPECT_TRUE(clock.settled());
    EXPECT_EQ(clock.start(), std::nullopt);
    EXPECT_EQ(clock.elapsed(dateFromUnixSeconds(0)), 3.2);
    EXPECT_TRUE(clock.settleIfDone(dateFromUnixSeconds(0)));
    clock.begin(dateFromUnixSeconds(0));
    EXPECT_TRUE(clock.settled());
}

} // namespace
} // namespace velmor
