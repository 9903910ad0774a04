#include "VelmorKit/Views/EnginesViewModel.h"
#include "VelmorKit/Views/PopsToRoot.h"
#include "VelmorKit/Views/VelmorChip.h"
#include "VelmorKit/Views/VelmorChrome.h"
#include "support/FreeingSender.h"

#include <QProperty>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

namespace color = VelmorSemanticColor;

TEST(VelmorChipFill, EnginesWithoutAHueShareTheChipColours) {
    const std::pair<EngineMark::Kind, VelmorChipFill> cases[] = {
        {EngineMark::claude, VelmorChipFill::claude},
        {EngineMark::codex, VelmorChipFill::codex},
        {EngineMark::terminal, VelmorChipFill::plain},
        {EngineMark::cursor, {color::chip, color::text2}},
        {EngineMark::opencode, {color::chip, color::text2}},
    };
    for (const auto& [kind, fill] : cases)
        EXPECT_EQ(VelmorChipFill::engine(kind), fill) << kind;
    EXPECT_EQ(VelmorChipFill::sage, (VelmorChipFill{color::greenSoft, color::green}));
}

TEST(VelmorHostChip, SpeaksTheConnectionBeforeAGivenState) {
    const HostConnectionStatus relay(HostPresence::connected, HostConnectionRoute::relay);
    const std::tuple<std::optional<HostConnectionStatus>, std::optional<std::string>, const char*>
        cases[] = {
            {relay, "asleep", "studio, connected via Relay"},
            {std::nullopt, "asleep", "studio, asleep"},
            {std::nullopt, std::nullopt, "studio"},
            {HostConnectionStatus(HostPresence::unreachable, HostConnectionRoute::lan),
             std::nullopt, "studio, disconnected"},
        };
    for (const auto& [connection, spoken, label] : cases)
        EXPECT_EQ(
            (VelmorHostChip{.title = "studio", .connection = connection, .spokenState = spoken})
                .accessibilityLabel(),
            label);
    EXPECT_EQ(VelmorSectionLabel::accessibilityLabel("Hosts", 3), "Hosts 3");
    EXPECT_EQ(VelmorSectionLabel::accessibilityLabel("Hosts", std::nullopt), "Hosts");
}

TEST(DuviduDockItem, AcceptsExactlyItsFourRawValues) {
    for (const auto item : duviduDockItems) {
        EXPECT_EQ(duviduDockItem(rawValue(item)), item);
        EXPECT_EQ(accessibilityIdentifier(item), "dock." + std::string(rawValue(item)));
    }
    EXPECT_EQ(title(DuviduDockItem::workspaces), "Workspaces");
    EXPECT_EQ(systemImage(DuviduDockItem::settings), "slider.horizontal.3");
    for (std::string_view stored : {"Inbox", "", "inbox ", "dock.hosts"})
        EXPECT_EQ(duviduDockItem(stored), std::nullopt) << stored;
}

TEST(VelmorScreen, GlowsUntilTheUserTurnsItOff) {
    UserDefaults defaults;
    EXPECT_TRUE(ambientGlowEnabled(defaults));
    defaults.set("settings.ambientGlow", false);
    EXPECT_FALSE(ambientGlowEnabled(defaults));
    defaults.set("settings.ambientGlow", std::string("no"));
    EXPECT_TRUE(ambientGlowEnabled(defaults));
}

TEST(VelmorHeader, ButtonColoursFollowEnabledThenSelected) {
    const std::tuple<bool, bool, SemanticColor, std::optional<SemanticColor>> cases[] = {
        {true, false, color::text, std::nullopt},
        {true, true, color::accent, color::accentSoft},
        {false, true, color::muted2, color::accentSoft},
        {false, false, color::muted2, std::nullopt},
    };
    for (const auto& [enabled, selected, foreground, background] : cases) {
        const VelmorHeaderButton button{.isEnabled = enabled, .isSelected = selected};
        EXPECT_EQ(button.foregroundColor(), foreground);
        EXPECT_EQ(button.backgroundColor(), background);
    }
    EXPECT_EQ(look(VelmorHeaderLeading::none).has_value(), false);
    EXPECT_EQ(look(VelmorHeaderLeading::close)->identifier, "header.close");
    EXPECT_EQ(look(VelmorHeaderLeading::close)->label, "Cancel");
    EXPECT_EQ(look(VelmorHeaderLeading::back)->systemImage, "chevron.left");

    const VelmorPaneHeaderIdentity alone(EngineMark::codex, HostPresence::connecting);
    EXPECT_EQ(alone.connection, HostConnectionStatus(HostPresence::connecting, std::nullopt));
    const HostConnectionStatus lan(HostPresence::connected, HostConnectionRoute::lan);
    EXPECT_EQ(VelmorPaneHeaderIdentity(EngineMark::codex, HostPresence::unknown, lan).connection,
              lan);
}

Engine engine(std::string name, std::vector<std::string> argv, std::string version = "") {
    return {.name = std::move(name), .version = std::move(version), .argv = std::move(argv)};
}

TEST(EngineCardFacts, WordsEachEngineFromItsCommandLine) {
    struct Case {
        Engine engine;
        std::string name, binary, versionLine, chip;
        EngineMark mark;
        std::size_t hooks;
    };
    const Case cases[] = {
        {engine("claude", {"claude"}, "2.1.0"), "Claude Code", "claude",
         "claude 2.1.0 · your log · hooks", "installed", EngineMark::claude, 3},
        {engine("claude", {"claude"}), "Claude Code", "claude", "claude · your log · hooks",
         "installed", EngineMark::claude, 3},
        {engine("codex", {"/opt/bin/codex", "--yolo"}, "1"), "Codex", "/opt/bin/codex",
         "/opt/bin/codex 1 · your log · hooks", "installed", EngineMark::codex, 1},
        {engine("cursor", {}), "Cursor", "cursor", "cursor · your log", "installed",
         EngineMark::cursor, 0},
        {engine("shell", {"/bin/zsh", "-l"}, "5.9"), "zsh", "zsh", "your shell · no hook surface",
         "terminal only", EngineMark::terminal, 0},
        {engine("shell", {}), "shell", "shell", "your shell · no hook surface", "terminal only",
         EngineMark::terminal, 0},
        {engine("shell", {"bin/fish/"}), "fish", "fish", "your shell · no hook surface",
         "terminal only", EngineMark::terminal, 0},
        {engine("Shell", {"/bin/sh"}), "Shell", "/bin/sh", "/bin/sh · your log", "installed",
         EngineMark::terminal, 0},
    };
    for (const auto& c : cases) {
        const EngineCardFacts card(c.engine);
        EXPECT_EQ(card.name(), c.name);
        EXPECT_EQ(card.binary, c.binary);
        EXPECT_EQ(card.versionLine(), c.versionLine);
        EXPECT_EQ(card.installedChip(), c.chip);
        EXPECT_EQ(card.mark(), c.mark);
        EXPECT_EQ(card.hooks.size(), c.hooks) << c.engine.name;
    }
    const EngineCardFacts claude(engine("claude", {}));
    EXPECT_EQ(claude.hooks[0],
              (EngineHookRow{"PermissionRequest", "→ approval card · answered in your TUI"}));
    EXPECT_EQ(EngineCardFacts(engine("codex", {})).hooks[0],
              (EngineHookRow{"notify", "→ push via Worker · session idle"}));
}

TEST(EnginesViewModel, RefreshesUntilTheNextSnapshotWhateverBroughtIt) {
    std::vector<FrameBody> sent;
    std::optional<std::uint64_t> sequence;
    EnginesViewModel model("studio", [&](FrameBody body) {
        sent.push_back(std::move(body));
        return sequence;
    });
    // A screen binds to the model; count how often its bindings must run again.
    int engineChanges = -1, refreshChanges = -1;
    QProperty<int> enginesSeen([&] { return (void)model.engines().value(), ++engineChanges; });
    QProperty<int> refreshSeen(
        [&] { return (void)model.isRefreshing().value(), ++refreshChanges; });
    const auto enginesWatch = enginesSeen.addNotifier([] {});
    const auto refreshWatch = refreshSeen.addNotifier([] {});

    EXPECT_EQ(model.refresh(), std::nullopt);
    EXPECT_FALSE(model.isRefreshing().value());
    sequence = 7;
    EXPECT_EQ(model.refresh(), 7u);
    EXPECT_TRUE(model.isRefreshing().value());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<FrameBody::RefreshEngines>(sent[1]));

    CatalogSnapshot snapshot;
    snapshot.engines = {engine("codex", {"codex"}), engine("shell", {"/bin/bash"})};
    model.apply(snapshot);
    model.apply(snapshot);
    EXPECT_FALSE(model.isRefreshing().value());
    ASSERT_EQ(model.engines().value().size(), 2u);
    EXPECT_EQ(model.engines().value()[1].name(), "bash");
    EXPECT_EQ(engineChanges, 1);
    EXPECT_EQ(refreshChanges, 2);
    EXPECT_EQ(model.hostname(), "studio");
}

// The link's send may run the application's connection callbacks, which may close the screen.
TEST(EnginesViewModel, MayBeFreedByTheSenderOfARefresh) {
    for (const std::optional<std::uint64_t> written :
         {std::optional<std::uint64_t>(7), std::optional<std::uint64_t>()}) {
        std::unique_ptr<EnginesViewModel> owned;
        owned = std::make_unique<EnginesViewModel>("studio", freeingSender(owned, written));
        EXPECT_EQ(owned->refresh(), written);
        EXPECT_FALSE(owned);
    }
}

TEST(EnginesViewModel, RefusesAnEmptySenderWhereItIsGiven) {
    EXPECT_THROW(EnginesViewModel("studio", {}), std::invalid_argument);
}

TEST(PopsToRoot, EmptiesTheStackOnEachChangeOfTheTokenButNotOnTheFirstValue) {
    QProperty<int> token(4);
    int pops = 0;
    const PopsToRoot stack(token, [&] { ++pops; });
    EXPECT_EQ(pops, 0);
    token = 4;
    EXPECT_EQ(pops, 0);
    token = 5;
    token = 0;
    EXPECT_EQ(pops, 2);
}

} // namespace
} // namespace velmor::testing
