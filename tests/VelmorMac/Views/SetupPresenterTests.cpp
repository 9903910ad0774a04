#include "SetupFixtures.h"
#include "VelmorMac/Views/MacSetupView/MacSetupPresenter.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using namespace MacSetupModel;
using Content = MacSetupContent;
using Action = Content::Action;

Content contentOf(Screen screen, MacSetupInputs inputs = {}) {
    inputs.screen = std::move(screen);
    inputs.hostName = "studio.local";
    return Content::of(inputs);
}

std::vector<Action> actionsOf(const Content& content) {
    std::vector<Action> actions;
    for (const Content::Step& step : content.steps)
        actions.push_back(step.action);
    return actions;
}

TEST(SetupPresenter, HeadsEachCaseWithItsTitleAndProgress) {
    const Content move = contentOf(Screen::MoveToApplications{});
    EXPECT_EQ(move.section, Content::Section::moveToApplications);
    EXPECT_EQ(move.title, "Move Velmor to Applications");
    EXPECT_EQ(move.suffix, "opened outside Applications");
    EXPECT_EQ(move.hostName, "studio.local");

    const Content allow = contentOf(Screen::AllowInLoginItems{});
    EXPECT_EQ(allow.title, "Set up this Mac");
    EXPECT_EQ(allow.suffix, "0 of 3 done");
    ASSERT_EQ(allow.steps.size(), 2u);
    EXPECT_EQ(allow.steps[0].accessibilityLabel,
              "Step 1, Run in the background, waiting for your approval in Login Items, current");
    EXPECT_EQ(allow.steps[1].accessibilityLabel,
              "Step 2, Install Tamlo, then pair, after Velmor can run in the background, pending");
    EXPECT_EQ(allow.registrationTitle, "Open Login Items Settings");

    const Content off = contentOf(Screen::ServiceTurnedOff{});
    EXPECT_EQ(off.section, Content::Section::serviceTurnedOff);
    EXPECT_TRUE(off.title.empty());
    EXPECT_TRUE(off.steps.empty());
}

TEST(SetupPresenter, OffersTheCurrentStepsActionOnly) {
    struct Case {
        MacSetupModel::Inputs inputs;
        std::string suffix;
        std::vector<Action> actions;
    };
    const std::vector<Case> cases{
        {{.isInApplicationsFolder = true},
         "0 of 3 done",
         {Action::registration, Action::none, Action::none}},
        // Enabled but not answering: the step is current with nothing to press.
        {{.isInApplicationsFolder = true, .serviceEnabled = true},
         "0 of 3 done",
         {Action::none, Action::none, Action::none}},
        {reachableService(TamloPresence::absent),
         "1 of 3 done",
         {Action::none, Action::tamloGuidance, Action::none}},
        // Tamlo's presence unknown: no guidance to show.
        {reachableService(TamloPresence::unknown),
         "1 of 3 done",
         {Action::none, Action::none, Action::none}},
        {reachableService(TamloPresence::installed),
         "2 of 3 done",
         {Action::none, Action::none, Action::pair}},
    };
    for (const Case& example : cases) {
        const Content content = contentOf(screen(example.inputs));
        EXPECT_EQ(content.suffix, example.suffix);
        EXPECT_EQ(actionsOf(content), example.actions) << example.suffix;
        ASSERT_EQ(content.steps.size(), 3u);
        EXPECT_EQ((std::vector{content.steps[0].ruleBelow, content.steps[1].ruleBelow,
                               content.steps[2].ruleBelow}),
                  (std::vector{true, true, false}));
    }

    const Content tamlo = contentOf(screen(reachableService(TamloPresence::absent)));
    EXPECT_EQ(tamlo.steps[1].identifier, "mac.setup.step.2");
    EXPECT_EQ(tamlo.steps[1].accessibilityLabel,
              "Step 2, Install Tamlo, not found on this Mac, current");
    EXPECT_EQ(tamlo.steps[2].title, "Pair an iPhone");
    EXPECT_EQ(tamlo.tamloCommand, "brew install tamlo");
}

TEST(SetupPresenter, ShowsTheChecklistsLaterStatesAsTheyCome) {
    // States that the setup model doesn't reach today, built directly.
    const std::vector<Step> allDone{{StepKind::runInBackground, StepState::done, "running"},
                                    {StepKind::installTamlo, StepState::done, "installed"},
                                    {StepKind::pairAnIPhone, StepState::done, "paired"}};
    const Content done = contentOf(Screen::Setup{allDone, std::nullopt});
    EXPECT_EQ(done.suffix, "3 of 3 done");
    EXPECT_EQ(actionsOf(done), (std::vector{Action::none, Action::none, Action::none}));

    // A current step keeps its action wherever it stands, and a lone step has no rule.
    const Content single = contentOf(
        Screen::Setup{{{StepKind::pairAnIPhone, StepState::current, "ready"}}, std::nullopt});
    EXPECT_EQ(single.suffix, "0 of 1 done");
    EXPECT_EQ(actionsOf(single), std::vector{Action::pair});
    EXPECT_FALSE(single.steps[0].ruleBelow);
    EXPECT_EQ(single.steps[0].number, "1");
}

TEST(SetupPresenter, ShowsAndCopiesTheCommandButNeverThePage) {
    const Screen withoutBrew = screen(reachableService(TamloPresence::absent, false));
    const Content page = contentOf(withoutBrew);
    const auto& guidance = *std::get<ScreenCases::Setup>(withoutBrew).tamloGuidance;
    const auto& official = std::get<TamloGuidanceCases::OfficialPage>(guidance);
    EXPECT_EQ(page.tamloCommand, official.command);
    EXPECT_EQ(page.steps[1].action, Action::tamloGuidance);

    std::vector<std::string> copied;
    MacSetupPresenter presenter([&] { return MacSetupInputs{.screen = withoutBrew}; }, {},
                                [&](const std::string& text) { copied.push_back(text); });
    presenter.copyTamloCommand();
    EXPECT_EQ(copied, std::vector{official.command});
    for (const QString& text : {presenter.tamloCommand(), presenter.title(), presenter.suffix()})
        EXPECT_FALSE(text.contains(QString::fromStdString(official.url)));
}

TEST(SetupPresenter, ShowsAFailedReplacementThatLeftTheServiceOff) {
    MacSetupInputs inputs{.replacementFailure = MacReplacementFailure{MacReplacementStep::recover,
                                                                      "duvidud recover: exit 1"}};
    const Screen allow = screen({.isInApplicationsFolder = true});
    EXPECT_EQ(contentOf(allow, inputs).registrationFailure,
              "Recovering velmord state: duvidud recover: exit 1");
    inputs.serviceRegistrationFailure = "the service could not be registered";
    EXPECT_EQ(contentOf(allow, inputs).registrationFailure, "the service could not be registered");
}

TEST(SetupPresenter, FollowsItsInputsAndLeadsEachActionOut) {
    QProperty<MacSetupInputs> inputs{
        {.screen = screen({.isInApplicationsFolder = true}), .hostName = "studio.local"}};
    std::vector<std::string> calls;
    const auto note = [&](std::string name) { return [&calls, name] { calls.push_back(name); }; };
    MacSetupPresenter presenter([&] { return inputs.value(); },
                                {.onOpenLoginItemsSettings = note("allow"),
                                 .onShowInFinder = note("finder"),
                                 .onInstallTamlo = note("tamlo"),
                                 .onPair = note("pair"),
                                 .onGet = note("get")});
    const QObject& shown = *presenter.screen();
    EXPECT_EQ(presenter.registrationTitle(), "Allow velmord in the background");
    EXPECT_FALSE(presenter.hasUpdateBanner());

    MacSetupInputs registering = inputs.value();
    registering.isRegistering = true;
    registering.serviceRegistrationFailure = "the service could not be registered";
    registering.updateBanner = "Velmor 2.0 is available";
    inputs = registering;
    EXPECT_EQ(presenter.registrationTitle(), "Allowing…");
    EXPECT_EQ(shown.property("registrationTitle"), "Allowing…") << "what the view reads";
    EXPECT_TRUE(presenter.isRegistering());
    EXPECT_EQ(presenter.registrationFailure(), "the service could not be registered");
    EXPECT_TRUE(presenter.hasUpdateBanner());
    EXPECT_EQ(presenter.currentVersion(), "") << "the service hasn't said";
    registering.updateInputs = MacUpdateInputs{.daemonVersion = "1.4.0"};
    registering.tamloActionMessage = "outcome unknown";
    inputs = registering;
    EXPECT_EQ(presenter.currentVersion(), "1.4.0");
    EXPECT_EQ(presenter.tamloOutcome(), "outcome unknown");

    const QVariantMap first = presenter.content().steps.at(0).toVariant();
    EXPECT_EQ(first["state"], "current");
    EXPECT_EQ(first["action"], "registration");
    EXPECT_EQ(first["identifier"], "mac.setup.step.1");

    presenter.openLoginItemsSettings();
    presenter.showInFinder();
    presenter.installTamlo();
    presenter.pair();
    presenter.getUpdate();
    EXPECT_EQ(calls, (std::vector<std::string>{"allow", "finder", "tamlo", "pair", "get"}));
}

} // namespace
} // namespace velmor::testing
