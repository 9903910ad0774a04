#include "TranscriptFixture.h"

#include "VelmorKit/Chat/ChatReaderPosition.h"

#include <cmath>
#include <limits>

namespace velmor::testing {
namespace {

using Target = ChatViewModel::ChatScrollTargetCases;

TEST(ChatReaderPosition, FollowsFromTheGeometry) {
    struct Case {
        double contentHeight, contentOffsetY, containerHeight, insetBottom;
        ChatReaderPosition expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto position = [](double distance, double offset, double maximum) {
        ChatReaderPosition result;
        result.distanceFromTail = distance;
        result.offsetY = offset;
        result.maximumOffsetY = maximum;
        return result;
    };
    for (const Case& c : {Case{1000, 500, 500, 34, position(34, 500, 534)},
                          Case{100, 0, 500, 0, position(-400, 0, 0)}}) {
        EXPECT_EQ(
            ChatReaderPosition(c.contentHeight, c.contentOffsetY, c.containerHeight, c.insetBottom),
            c.expected);
    }
    EXPECT_EQ(ChatReaderPosition(nan, 0, 500, 0).maximumOffsetY, 0);
}

class TranscriptReading : public TranscriptFixture {};

TEST_F(TranscriptReading, UserScrollMovesAwayBeyondTheSlack) {
    open({assistantItem("a", 1, "one")});
    model.readerMoved(20, true);
    EXPECT_FALSE(model.isAwayFromTail());
    EXPECT_FALSE(model.showsScrollToTail());
    model.readerMoved(20.5, true);
    EXPECT_TRUE(model.isAwayFromTail());
    EXPECT_TRUE(model.showsScrollToTail());
}

TEST_F(TranscriptReading, GrowthUnderAReaderAtTheTailFollowsIt) {
    open({assistantItem("a", 1, "one")});
    const auto token = model.scrollRequestToken();
    model.readerMoved(300, false);
    EXPECT_EQ(model.scrollRequestToken(), token + 1);
    EXPECT_FALSE(model.isAwayFromTail());

    model.readerMoved(300, true);
    model.readerMoved(300, false);
    EXPECT_EQ(model.scrollRequestToken(), token + 1);
}

TEST_F(TranscriptReading, TailRequestsCarryFreshTokensAndNeedRows) {
    model.readerMoved(100, true);
    model.requestTail();
    EXPECT_FALSE(model.isAwayFromTail());
    EXPECT_FALSE(model.scrollRequest());
    model.readerMoved(100, true);
    EXPECT_FALSE(model.showsScrollToTail());

    open({assistantItem("a", 1, "one")});
    const auto token = model.scrollRequestToken();
    model.requestTail();
    model.requestTail();
    EXPECT_EQ(model.scrollRequest(), (ChatViewModel::ChatScrollRequest{Target::Tail{}, token + 2}));
}

TEST_F(TranscriptReading, RequestedItemIsPinnedAndKeptInPlace) {
    open({assistantItem("a", 4, "a"), assistantItem("b", 5, "b")});
    const auto token = model.scrollRequestToken();
    model.requestItem("missing");
    EXPECT_EQ(model.scrollRequestToken(), token);
    EXPECT_FALSE(model.pinnedItemIndex());

    model.requestItem("a");
    EXPECT_EQ(model.pinnedItemIndex(), 4u);
    EXPECT_TRUE(model.isAwayFromTail());
    EXPECT_EQ(model.scrollRequest(),
              (ChatViewModel::ChatScrollRequest{Target::KeepPlace{4}, token + 1}));

    model.pinScroll(5);
    EXPECT_EQ(model.pinnedItemIndex(), 5u);
}

TEST_F(TranscriptReading, ReadingOffsetIsNeverNegativeAndIgnoresNonFinite) {
    model.rememberReadingOffset(120);
    model.rememberReadingOffset(std::numeric_limits<double>::infinity());
    model.rememberReadingOffset(std::nan(""));
    EXPECT_EQ(model.readingOffsetY(), 120);
    model.rememberReadingOffset(-12);
    EXPECT_EQ(model.readingOffsetY(), 0);
}

TEST_F(TranscriptReading, ReplaceResetsThePosition) {
    open({assistantItem("a", 1, "a")});
    model.requestItem("a");
    model.rememberReadingOffset(80);
    model.reloadLatest(50);
    answer({assistantItem("a", 1, "a")});
    EXPECT_FALSE(model.pinnedItemIndex());
    EXPECT_FALSE(model.isAwayFromTail());
    EXPECT_EQ(model.readingOffsetY(), 0);
}

} // namespace
} // namespace velmor::testing
