#include "DuviduDesign/GhosttyTheme.h"
#include "DuviduDesign/HapticEvent.h"
#include "DuviduDesign/TypeSingleton.h"
#include "DuviduDesign/VelmorMetrics.h"
#include "DuviduDesign/VelmorMotion.h"
#include "DuviduDesign/VelmorSemanticColor.h"
#include "DuviduDesign/VelmorType.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velmor::testing {
namespace {

namespace color = VelmorSemanticColor;

TEST(VelmorSemanticColor, HoldsWholeEightBitComponentsAndFourContrastVariants) {
    ASSERT_EQ(color::definitions.size(), 35u);
    std::set<std::string_view> changed;
    for (const auto& row : color::definitions) {
        for (const double component :
             {row.value.red, row.value.green, row.value.blue, row.value.alpha})
            EXPECT_EQ(component * 255, std::round(component * 255)) << row.name;
        EXPECT_EQ(&color::definition(row.name), &row);
        if (row.increasedContrast)
            changed.insert(row.name);
    }
    EXPECT_EQ(changed, (std::set<std::string_view>{"text2", "muted", "line", "lineStrong"}));
    EXPECT_EQ(color::text2.resolved(true), color::text.resolved());
    EXPECT_EQ(color::muted.resolved(true), color::rgba(210, 216, 206));
    EXPECT_EQ(color::line.resolved(true), color::rgba(255, 255, 255, 43));
    EXPECT_EQ(color::lineStrong.resolved(true), color::rgba(255, 255, 255, 66));
    EXPECT_EQ(color::bubbleEdge.resolved(true), color::line.resolved(false));
    EXPECT_EQ(color::scrim.resolved().alpha, 0.6);
    EXPECT_EQ(color::shadow(0.35), (color::RGBA{17 / 255.0, 21 / 255.0, 18 / 255.0, 0.35}));
    EXPECT_EQ(color::codeComponents, (color::RGBA{12 / 255.0, 16 / 255.0, 13 / 255.0, 1}));
    EXPECT_THROW(color::definition("Ground"), std::invalid_argument);
}

TEST(GhosttyTheme, SpellsThePaletteAsTwentyFiveLines) {
    const std::string expected = "font-size = 7.5\n"
                                 "window-padding-x = 0\n"
                                 "window-padding-y = 0\n"
                                 "background = #0C100D\n"
                                 "foreground = #ECEFE8\n"
                                 "cursor-color = #E8E3D2\n"
                                 "cursor-text = #0C100D\n"
                                 "selection-background = #3A443B\n"
                                 "selection-foreground = #ECEFE8\n"
                                 "palette = 0=#0C100D\n"
                                 "palette = 1=#E05A48\n"
                                 "palette = 2=#93BB8E\n"
                                 "palette = 3=#E28B3B\n"
                                 "palette = 4=#8CA3B4\n"
                                 "palette = 5=#C4A0B6\n"
                                 "palette = 6=#8DB8B0\n"
                                 "palette = 7=#D2D8CE\n"
                                 "palette = 8=#667064\n"
                                 "palette = 9=#E05A48\n"
                                 "palette = 10=#93BB8E\n"
                                 "palette = 11=#E28B3B\n"
                                 "palette = 12=#8CA3B4\n"
                                 "palette = 13=#C4A0B6\n"
                                 "palette = 14=#8DB8B0\n"
                                 "palette = 15=#ECEFE8";
    EXPECT_EQ(GhosttyTheme::configuration(), expected);
    EXPECT_EQ(GhosttyTheme::fontSize, 10);
    // The theme takes base values only, whatever the contrast.
    EXPECT_EQ(GhosttyTheme::hex("text2"), "D2D8CE");
}

TEST(VelmorTextStyle, GivesSectionLabelsCaseTrackingAndColourAndOthersNone) {
    int withTracking = 0;
    for (int index = 0; index < velmorTextStyleCount; ++index) {
        const auto style = static_cast<VelmorTextStyle>(index);
        const bool section =
            style == VelmorTextStyle::sectionLabel || style == VelmorTextStyle::macSectionLabel;
        EXPECT_EQ(upperCase(style), section);
        EXPECT_EQ(foregroundColor(style).has_value(), section);
        withTracking += tracking(style) != 0;
        // Every style sets case and tracking, so none inherits them from around it.
        const QFont font = styledFont(style);
        EXPECT_EQ(font.capitalization(), section ? QFont::AllUppercase : QFont::MixedCase);
        EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    }
    EXPECT_EQ(withTracking, 5);
    EXPECT_EQ(tracking(VelmorTextStyle::heroTitle), -0.8);
    EXPECT_EQ(font(VelmorTextStyle::sectionLabel), VelmorType::monoSmall);
    EXPECT_EQ(font(VelmorTextStyle::badge), VelmorType::dockLabel);
    EXPECT_EQ(font(VelmorTextStyle::macFootnote), VelmorType::Mac::footnote);
    EXPECT_EQ(font(VelmorTextStyle::macNavTitle), VelmorType::Mac::navTitle);

    const QFont section = styledFont(VelmorTextStyle::macSectionLabel, 2);
    EXPECT_EQ(section.pixelSize(), 10) << "the popover's sizes are fixed";
    EXPECT_EQ(section.weight(), QFont::DemiBold);
    EXPECT_EQ(section.letterSpacing(), 1.5);
    EXPECT_EQ(styledFont(VelmorTextStyle::body, 2).pixelSize(), 30);
}

TEST(VelmorType, DrawsInInterAndJetBrainsMono) {
    EXPECT_EQ(QFontInfo(styledFont(VelmorTextStyle::macRowTitle)).family(), "Inter");
    EXPECT_EQ(QFontInfo(styledFont(VelmorTextStyle::macCodeText)).family(), "JetBrains Mono");
}

TEST(VelmorTarget, GrowsSmallControlsToFortyFourPoints) {
    const std::tuple<double, double, double> cases[] = {
        {30, 7, 44}, {44, 0, 44}, {50, 0, 50}, {0, 22, 44}};
    for (const auto& [size, grow, target] : cases) {
        EXPECT_EQ(VelmorTarget::grow(size), grow) << size;
        EXPECT_EQ(VelmorTarget::target(size), target) << size;
    }
}

TEST(VelmorMotionGate, HoldsForReducedMotionLowPowerOrAnInactiveScene) {
    using enum ScenePhase;
    for (const ScenePhase phase : {active, inactive, background})
        for (const bool lowPower : {false, true}) {
            EXPECT_TRUE(VelmorMotionGate::holds(true, phase, lowPower));
            EXPECT_EQ(VelmorMotionGate::holds(false, phase, lowPower), lowPower || phase != active);
        }
    EXPECT_EQ(launchProgressMotion(true), LaunchProgressMotion::staticProgress);
    EXPECT_EQ(launchProgressMotion(false), LaunchProgressMotion::shimmer);
}

TEST(HapticEvent, NamesEachCueByMeaning) {
    using Kind = SensoryFeedback::Kind;
    EXPECT_EQ(feedback(HapticEvent::pairingSASConfirmed), SensoryFeedback{Kind::success});
    EXPECT_EQ(feedback(HapticEvent::connectionLost), SensoryFeedback{Kind::warning});
    for (const auto event :
         {HapticEvent::validationFailed, HapticEvent::voiceUnavailable, HapticEvent::pillFailed})
        EXPECT_EQ(feedback(event), SensoryFeedback{Kind::error});
    EXPECT_EQ(feedback(HapticEvent::voiceListeningStarted),
              feedback(HapticEvent::voiceListeningStopped));
    EXPECT_EQ(feedback(HapticEvent::voiceListeningStarted),
              (SensoryFeedback{Kind::softImpact, 0.55}));
    EXPECT_EQ(feedback(HapticEvent::connectionRestored), (SensoryFeedback{Kind::softImpact, 0.7}));
    EXPECT_EQ(feedback(HapticEvent::pillWorkingStarted), (SensoryFeedback{Kind::softImpact, 0.45}));
    EXPECT_EQ(feedback(HapticEvent::pillNeedsYou), (SensoryFeedback{Kind::rigidImpact, 0.65}));
}

} // namespace
} // namespace velmor::testing
