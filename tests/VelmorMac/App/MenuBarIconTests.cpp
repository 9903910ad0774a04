#include "CoordinatorFixture.h"
#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"

namespace velmor::testing {
namespace {

using Badge = MacMenuBarIconModel::Badge;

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
