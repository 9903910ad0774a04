#include "VelmorKit/Onboarding/SetupCardViewModel.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using Model = SetupCardViewModel;
using Action = Model::Action;
using Permission = SetupFacts::SystemPermission;
using enum HookInstallState;

HookProfile profile(HookInstallState state, std::string path = "~/.claude",
                    bool awaitingTrust = false) {
    HookProfile p;
    p.state = state;
    p.profilePath = std::move(path);
    p.awaitingTrust = awaitingTrust;
    return p;
}

SetupFacts::Host host(Bytes id, std::string name, std::vector<HookProfile> profiles,
                      bool push = false) {
    return {std::move(id),       "Display " + name, std::move(name),
            std::move(profiles), std::nullopt,      push};
}

std::vector<std::string> ids(const std::vector<Model::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

TEST(SetupCardViewModel, RaisesAttentionOnlyForTrustedInstalledOrOutdatedHooks) {
    EXPECT_TRUE(raisesAttention(profile(installed)));
    EXPECT_TRUE(raisesAttention(profile(outdated)));
    EXPECT_FALSE(raisesAttention(profile(installed, "", true)));
    EXPECT_FALSE(raisesAttention(profile(outdated, "", true)));
    EXPECT_FALSE(raisesAttention(profile(launchOnly)));
    EXPECT_FALSE(raisesAttention(profile(none)));
    EXPECT_FALSE(raisesAttention(profile(unspecified)));
}

TEST(SetupCardViewModel, EachHostGetsItsHookReviewAndMultiplexerRows) {
    TamloState below;
    below.state = TamloStateValue::BelowFloor{{"0.7.0", "0.9.0", "brew upgrade tamlo"}};
    auto studio = host({0x0a, 0xff}, "studio.local",
                       {profile(none, "~/.codex"), profile(launchOnly, "~/.claude")});
    studio.tamlo = below;
    const auto attic = host({0x01}, "attic", {profile(installed, "~/.codex", true), profile(none)});
    const auto lab = host({0x02}, "lab", {profile(installed), profile(none)});
    const auto bare = host({0x03}, "bare", {profile(unspecified), profile(outdated, "", true)});

    const auto rows = Model::rows({{studio, attic, lab, bare}, Permission::notDetermined, false});
    ASSERT_EQ(ids(rows), (std::vector<std::string>{"hooks.0aff", "tamlo.0aff", "trust.01"}));
    EXPECT_EQ(rows[0], (Model::Row{"hooks.0aff", "Hooks are not installed",
                                   "~/.claude · launch only · studio.local", "Install",
                                   "Install hooks", Action::Engines{{0x0a, 0xff}},
                                   "Hooks are not installed. ~/.claude · launch only · "
                                   "studio.local."}));
    EXPECT_EQ(rows[1], (Model::Row{"tamlo.0aff", "Tamlo below floor",
                                   "0.7.0 found · floor 0.9.0 · studio.local", "Update",
                                   "Update Tamlo", Action::Tamlo{{0x0a, 0xff}},
                                   "Tamlo below floor. 0.7.0 found · floor 0.9.0 · "
                                   "studio.local."}));
    EXPECT_EQ(rows[2],
              (Model::Row{"trust.01", "Hooks await review in Codex", "run /hooks in codex on attic",
                          std::nullopt, std::nullopt, std::nullopt,
                          "Hooks await review in Codex. run /hooks in codex on attic."}));

    const auto plain = Model::rows({{host({0x04}, "box", {profile(none, "~/.pi")})}, {}, false});
    EXPECT_EQ(plain.at(0).factLine, "~/.pi · not installed · box");
}

TEST(SetupCardViewModel, OnlyARunningOrUnknownMultiplexerGivesNoRow) {
    auto box = host({0x05}, "box", {});
    for (auto state : std::vector<std::optional<TamloStateValue>>{
             std::nullopt, TamloStateValue::Running{}, TamloStateValue::Missing{},
             TamloStateValue::Unreachable{}}) {
        box.tamlo = TamloState{};
        box.tamlo->state = state;
        EXPECT_TRUE(Model::rows({{box}, {}, false}).empty());
    }
}

TEST(SetupCardViewModel, NotificationRowsFollowThePermissionThenThePushRegistrations) {
    const auto watched = host({0x01}, "studio", {profile(installed)});
    const auto quiet = host({0x02}, "attic", {profile(installed)});
    const auto unwatched = host({0x03}, "lab", {});

    // Nothing can raise attention: nothing to be notified of, whatever else holds.
    EXPECT_TRUE(Model::rows({{unwatched}, Permission::denied, true}).empty());

    auto system = Model::rows({{watched, quiet}, Permission::denied, false});
    ASSERT_EQ(ids(system), std::vector<std::string>{"system"});
    EXPECT_EQ(system[0].title, "Notifications are off in iOS Settings");
    EXPECT_EQ(system[0].actionTitle, "Settings");
    EXPECT_EQ(system[0].actionLabel, "Open Settings");
    EXPECT_EQ(system[0].action, Action{Action::SystemSettings{}});
    EXPECT_EQ(system[0].spokenState, system[0].title + ". " + system[0].factLine + ".");

    EXPECT_TRUE(Model::rows({{watched, quiet}, Permission::authorized, false}).empty());
    const auto asked = Model::rows({{watched, quiet}, Permission::authorized, true});
    ASSERT_EQ(ids(asked), std::vector<std::string>{"notifications"});
    EXPECT_EQ(asked[0].title, "Notifications are off");
    EXPECT_EQ(asked[0].actionTitle, "Turn on");
    EXPECT_EQ(asked[0].actionLabel, "Turn on notifications");
    EXPECT_EQ(asked[0].action, Action{Action::NotificationSettings{}});

    auto registered = watched;
    registered.pushEnabled = true;
    const auto perHost =
        Model::rows({{registered, quiet, unwatched}, Permission::notDetermined, true});
    ASSERT_EQ(ids(perHost), std::vector<std::string>{"push.02"});
    EXPECT_EQ(perHost[0].factLine, "registered per host · attic");
    EXPECT_EQ(perHost[0].action, Action{Action::NotificationSettings{}});
}

TEST(SetupCardViewModel, UpdatesNotifyOnlyWhenTheRowsChange) {
    SetupFacts facts{{host({0x01}, "studio", {profile(none)})}, {}, false};
    Model model(facts);
    EXPECT_TRUE(model.isVisible());
    int changes = -1;
    QProperty<int> rowsSeen([&] { return (void)model.rows().value(), ++changes; });
    const auto watch = rowsSeen.addNotifier([] {});

    facts.hosts[0].displayName = "Renamed";
    model.update(facts);
    EXPECT_EQ(changes, 0);
    facts.hosts[0].hookProfiles = {profile(installed)};
    model.update(facts);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(model.isVisible());
    EXPECT_FALSE(Model({}).isVisible());
}

} // namespace
} // namespace velmor
