#include "CoordinatorFixture.h"
#include "VelmorMac/App/MenuBar/MacMenuBarIconLabel.h"

namespace velmor::testing {
namespace {

using Badge = MacMenuBarIconModel::Badge;

// The icon asks for setup while the checklist's first or second step, the service's and the
// multiplexer's, isn't done.
TEST(MacMenuBarIconLabel, NeedsSetupUntilTheServiceAndTheMultiplexerAreDone) {
    using namespace MacSetupModel;
    const auto checklist = [](StepState first, StepState second) {
        return Screen(Screen::Setup{{{StepKind::runInBackground, first},
                                     {StepKind::installTamlo, second},
                                     {StepKind::pairAnIPhone, StepState::current}}});
    };
    EXPECT_TRUE(Screen(Screen::MoveToApplications{}).needsSetup());
    EXPECT_TRUE(Screen(Screen::AllowInLoginItems{}).needsSetup());
    EXPECT_FALSE(Screen(Screen::ServiceTurnedOff{}).needsSetup());
    EXPECT_TRUE(checklist(StepState::current, StepState::pending).needsSetup());
    EXPECT_TRUE(checklist(StepState::done, StepState::current).needsSetup());
    EXPECT_FALSE(checklist(StepState::done, StepState::done).needsSetup());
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
