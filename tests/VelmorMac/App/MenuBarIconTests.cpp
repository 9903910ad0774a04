#include "CoordinatorFixture.h"
#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"

#include <QColor>

namespace velmor::testing {
namespace {

using Badge = MacMenuBarIconModel::Badge;
using Ring = MacMenuBarIconModel::Ring;

/// The colour at a point of the icon, in points from its top-left corner.
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(int(x * image.devicePixelRatio()), int(y * image.devicePixelRatio()));
}

bool isColour(const QColor& seen, std::string_view token) {
    const auto& wanted = VelmorSemanticColor::definition(token).value;
    const auto near = [](double a, float b) { return std::abs(a - b) < 0.05; };
    return near(wanted.red, seen.redF()) && near(wanted.green, seen.greenF()) &&
           near(wanted.blue, seen.blueF()) && seen.alphaF() > 0.9;
}

TEST(MacMenuBarStatusImage, FillsEachRingClockwiseFromTwelveByItsUse) {
    // The outer ring's line runs 0.9 pt inside its edge; six o'clock is half way round. A star
    // leaves six o'clock unchecked.
    const double top = 0.9;
    const double bottom = 18 - 0.9;
    struct Case {
        Ring ring;
        std::string_view twelve;
        std::string_view six;
    };
    const Case cases[] = {
        {{.usedPermille = 400}, "green", ""},
        {{.usedPermille = 499}, "green", "*"},
        {{.usedPermille = 500}, "ember", "*"},
        {{.usedPermille = 600}, "ember", "ember"},
        {{.usedPermille = 1200}, "ember", "ember"},
        {{.usedPermille = 0, .blocked = true}, "red", "red"},
        {{.usedPermille = 700, .isStale = true}, "muted", "muted"},
        {{.blocked = true}, "", ""},
    };
    for (const Case& sample : cases) {
        const QImage image = MacMenuBarStatusImage::render({sample.ring}, Badge::none);
        EXPECT_EQ(image.size(), QSize(36, 36));
        const QColor twelve = at(image, 9, top);
        const QColor six = at(image, 9, bottom);
        EXPECT_TRUE(sample.twelve.empty() ? twelve.alphaF() < 0.3 : isColour(twelve, sample.twelve))
            << sample.ring.usedPermille.value_or(0)
            << " at twelve: " << twelve.name().toStdString();
        if (sample.six == "*")
            continue;
        EXPECT_TRUE(sample.six.empty() ? six.alphaF() < 0.3 : isColour(six, sample.six))
            << sample.ring.usedPermille.value_or(0) << " at six: " << six.name().toStdString();
    }
}

TEST(MacMenuBarStatusImage, ShowsNoArcWhileTheServiceIsStopped) {
    const std::vector<Ring> rings(4, Ring{.usedPermille = 900});
    const QImage stopped = MacMenuBarStatusImage::render(rings, Badge::duvidudStopped);
    EXPECT_TRUE(isColour(at(stopped, 16, 2), "red"));
    EXPECT_LT(at(stopped, 9, 0.9).alphaF(), 0.3);
    EXPECT_TRUE(
        isColour(at(MacMenuBarStatusImage::render(rings, Badge::needsSetup), 16, 2), "ember"));
    EXPECT_EQ(at(MacMenuBarStatusImage::render(rings, Badge::none), 16, 2).alpha(), 0);

    EXPECT_EQ(MacMenuBarStatusImage::accessibilityLabel(4, Badge::duvidudStopped),
              "Velmor, 4 logins, duvidud stopped");
    EXPECT_EQ(MacMenuBarStatusImage::accessibilityLabel(1, Badge::none), "Velmor, 1 login");
    EXPECT_EQ(MacMenuBarStatusImage::accessibilityLabel(0, Badge::needsSetup),
              "Velmor, no logins, needs setup");
}

TEST(MacMenuBarIconLabel, NeedsSetupUntilTheServiceAndTheMultiplexerAreDone) {
    using namespace MacSetupModel;
    const auto checklist = [](StepState first, StepState second) {
        return Screen(Screen::Setup{{{StepKind::runInBackground, first},
                                     {StepKind::installTamlo, second},
                                     {StepKind::pairAnIPhone, StepState::current}}});
    };
    EXPECT_TRUE(MacMenuBarIconLabel::needsSetup(Screen::MoveToApplications{}));
    EXPECT_TRUE(MacMenuBarIconLabel::needsSetup(Screen::AllowInLoginItems{}));
    EXPECT_FALSE(MacMenuBarIconLabel::needsSetup(Screen::ServiceTurnedOff{}));
    EXPECT_TRUE(MacMenuBarIconLabel::needsSetup(checklist(StepState::current, StepState::pending)));
    EXPECT_TRUE(MacMenuBarIconLabel::needsSetup(checklist(StepState::done, StepState::current)));
    EXPECT_FALSE(MacMenuBarIconLabel::needsSetup(checklist(StepState::done, StepState::done)));
}

TEST_F(Coordinator, RedrawsTheIconWhenALoginIsHidden) {
    MacMenuBarIconLabel label(app);
    int redraws = 0;
    label.onChange = [&] { ++redraws; };
    app.onMenuOpened();
    answer(Reply::Status{.snapshot = {.usageAccounts = {{.engine = "codex", .accountId = "a"}}}});
    ASSERT_EQ(label.content().rings.size(), 1u);
    EXPECT_EQ(label.content().badge, Badge::needsSetup);

    const int before = redraws;
    app.menu().setShownInMenuBar(false, app.menu().logins().at(0));
    EXPECT_EQ(redraws, before + 1);
    EXPECT_TRUE(label.content().rings.empty());
}

} // namespace
} // namespace velmor::testing
