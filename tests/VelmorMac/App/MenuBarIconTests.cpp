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

// The icon asks after the logins in order until it has its rings, so hiding one of them has it ask
// after one more. Qt 6.4 moves a binding's dependencies when their number grows while the change
// that made it grow is being delivered, and then follows a pointer into the old ones.
TEST_F(Coordinator, RedrawsTheIconWhenHidingALoginBringsTheNextOneIn) {
    MacMenuBarIconLabel label(app);
    app.onMenuOpened();
    answer(Reply::Status{.snapshot = {.usageAccounts = {{.engine = "codex", .accountId = "a"},
                                                        {.engine = "codex", .accountId = "b"},
                                                        {.engine = "codex", .accountId = "c"},
                                                        {.engine = "codex", .accountId = "d"},
                                                        {.engine = "codex", .accountId = "e"}}}});
    ASSERT_EQ(label.content().rings.size(), 3u);
    const std::vector<MacLogin> logins = app.menu().logins();

    struct Step {
        bool shown;
        std::size_t login;
        std::size_t rings;
    };
    for (const Step step : {Step{false, 0, 3}, Step{false, 1, 3}, Step{false, 2, 2},
                            Step{true, 0, 3}, Step{true, 2, 3}, Step{true, 1, 3}}) {
        app.menu().setShownInMenuBar(step.shown, logins.at(step.login));
        EXPECT_EQ(label.content().rings.size(), step.rings)
            << (step.shown ? "showing " : "hiding ") << step.login;
    }
}

} // namespace
} // namespace velmor::testing
