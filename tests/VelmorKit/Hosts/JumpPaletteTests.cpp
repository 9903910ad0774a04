#include "VelmorKit/Hosts/JumpPaletteViewModel.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

using Palette = JumpPaletteViewModel;

const Bytes hostA{0xA};
const Bytes hostB{0xB};

void applyHost(Palette& palette, const Bytes& host, std::string name, std::string paneTitle,
               std::uint64_t epoch = 1) {
    palette.apply(
        host, std::move(name), HostPresence::connected,
        {{.paneId = "p1", .kind = AttentionKind::needsYou}}, {{"s1", "main"}},
        {{"w1", "s1", "", "app"}}, {{"t1", "w1", "shell"}},
        {{.paneId = "p1", .tabId = "t1", .epoch = epoch, .title = std::move(paneTitle)},
         {.paneId = "p2", .tabId = "gone", .epoch = 1, .title = "Zeta", .engine = "codex"}});
}

std::vector<std::string> titles(const std::vector<Palette::Row>& rows) {
    std::vector<std::string> shown;
    for (const auto& row : rows)
        shown.push_back(row.title);
    return shown;
}

TEST(JumpPalette, ShowsWhatAHostListsTwiceOnceUnderItsFirstName) {
    struct Case {
        std::vector<Session> sessions;
        std::vector<Workspace> workspaces;
        std::vector<Tab> tabs;
        std::vector<Pane> panes;
        std::vector<std::string> titles;
        std::string paneBreadcrumb;
    };
    const Pane pane{.paneId = "p1", .tabId = "t1", .epoch = 1, .title = "build"};
    Pane again = pane;
    again.title = "again";
    const Case cases[] = {
        {{{"s1", "main"}},
         {{"w1", "s1", "", "app"}},
         {{"t1", "w1", "shell"}},
         {pane},
         {"app", "build", "main", "shell", "studio"},
         "studio · app ▸ shell"},
        {{{"s1", "main"}, {"s1", "main"}},
         {{"w1", "s1", "", "app"}, {"w1", "s1", "", "twin"}},
         {{"t1", "w1", "shell"}, {"t1", "w2", "other"}},
         {pane, again, pane},
         {"app", "build", "main", "shell", "studio"},
         "studio · app ▸ shell"},
    };
    for (const Case& each : cases) {
        Palette palette;
        palette.apply(hostA, "studio", HostPresence::connected, {}, each.sessions, each.workspaces,
                      each.tabs, each.panes);
        EXPECT_EQ(titles(palette.results.value()), each.titles);
        const auto& rows = palette.results.value();
        const auto shown = std::ranges::find(rows, Palette::Kind::pane, &Palette::Row::kind);
        ASSERT_NE(shown, rows.end());
        EXPECT_EQ(shown->breadcrumb, each.paneBreadcrumb);
    }
}

TEST(JumpPalette, BuildsOneRowForEachThingWithItsPlace) {
    Palette palette;
    applyHost(palette, hostA, "studio", "");
    const auto& rows = palette.results.value();
    ASSERT_EQ(rows.size(), 6u);
    const auto find = [&](Palette::Kind kind, std::string_view title = {}) {
        return *std::ranges::find_if(rows, [&](const Palette::Row& row) {
            return row.kind == kind && (title.empty() || row.title == title);
        });
    };
    const auto workspace = find(Palette::Kind::workspace);
    EXPECT_EQ(workspace.subtitle, "app · app") << "an empty path repeats the name";
    EXPECT_EQ(find(Palette::Kind::tab).breadcrumb, "studio · app");
    const auto pane = find(Palette::Kind::pane, "");
    EXPECT_EQ(pane.subtitle, "shell");
    EXPECT_EQ(pane.breadcrumb, "studio · app ▸ shell");
    EXPECT_TRUE(pane.needsYou);
    EXPECT_EQ(pane.engineMark, EngineMark(EngineMark::terminal));
    const auto orphan = find(Palette::Kind::pane, "Zeta");
    EXPECT_EQ(orphan.breadcrumb, "studio");
    EXPECT_FALSE(orphan.needsYou);
    EXPECT_EQ(find(Palette::Kind::host).presence, HostPresence::connected);

    Palette nameless;
    applyHost(nameless, hostA, "", "x");
    EXPECT_EQ(nameless.results.value().size(), 5u) << "no host row without a name";
    EXPECT_EQ(nameless.results.value()[0].breadcrumb, "");

    // A pane whose tab is missing names no workspace, not even one whose id is empty.
    Palette loose;
    loose.apply(hostA, "studio", HostPresence::connected, {}, {}, {{"", "s1", "", "loose"}}, {},
                {{.paneId = "p1", .tabId = "gone", .epoch = 1, .title = "stray"}});
    const auto& looseRows = loose.results.value();
    const auto stray = std::ranges::find(looseRows, Palette::Kind::pane, &Palette::Row::kind);
    ASSERT_NE(stray, looseRows.end());
    EXPECT_EQ(stray->breadcrumb, "studio");

    EXPECT_EQ(Palette::section("WORKSPACES"), Palette::Section::workspaces);
    EXPECT_EQ(Palette::section("workspaces"), std::nullopt);
}

TEST(JumpPalette, FiltersByTitleAndOrdersByRecencyThenTitle) {
    Palette palette;
    applyHost(palette, hostA, "studio", "build");
    EXPECT_EQ(titles(palette.results.value()),
              (std::vector<std::string>{"app", "build", "main", "shell", "studio", "Zeta"}));
    ASSERT_EQ(palette.groups.value().size(), 3u);
    EXPECT_EQ(titles(palette.groups.value()[0].rows), (std::vector<std::string>{"build", "Zeta"}));

    const std::tuple<std::string, std::vector<std::string>> queries[] = {
        {"ZET", {"Zeta"}}, {"a", {"app", "main", "Zeta"}}, {"zz", {}}, {" a", {}}};
    for (const auto& [query, expected] : queries) {
        palette.setQuery(query);
        EXPECT_EQ(titles(palette.results.value()), expected) << query;
    }
    EXPECT_TRUE(palette.groups.value().empty());
    EXPECT_EQ(palette.confirmSelection(), std::nullopt);

    palette.setQuery("");
    const auto zeta = palette.results.value()[5];
    const auto main = palette.results.value()[2];
    palette.openResult(zeta);
    palette.openResult(main);
    EXPECT_EQ(titles(palette.results.value()),
              (std::vector<std::string>{"main", "Zeta", "app", "build", "shell", "studio"}));
    EXPECT_EQ(palette.lastOpened.value(), main.target);

    // A replaced process is a new target, with no recency.
    applyHost(palette, hostA, "studio", "build", 2);
    EXPECT_EQ(titles(palette.results.value())[0], "main");
    EXPECT_EQ(titles(palette.results.value())[2], "app");
}

TEST(JumpPalette, MovesTheHighlightWithinTheResultsAndOpensIt) {
    Palette palette;
    applyHost(palette, hostA, "studio", "build");
    EXPECT_EQ(palette.handle(Palette::KeyCommand::toggle), std::nullopt);
    EXPECT_TRUE(palette.isPresented.value());
    palette.handle(Palette::KeyCommand::arrowUp);
    EXPECT_EQ(palette.selectedIndex.value(), 0);
    for (int press = 0; press < 9; ++press)
        palette.handle(Palette::KeyCommand::arrowDown);
    EXPECT_EQ(palette.selectedIndex.value(), 5);

    palette.setQuery("a");
    palette.handle(Palette::KeyCommand::arrowDown);
    const auto target = palette.handle(Palette::KeyCommand::confirm);
    EXPECT_EQ(target, (Palette::Target{Palette::SessionTarget{hostA, "s1"}}));
    EXPECT_FALSE(palette.isPresented.value());
    EXPECT_EQ(palette.query.value(), "");
    EXPECT_EQ(palette.results.value()[0].title, "main");
}

TEST(JumpPalette, RemovingAHostForgetsItsRecency) {
    Palette palette;
    applyHost(palette, hostA, "studio", "same");
    applyHost(palette, hostB, "mini", "same");
    const auto rows = palette.results.value();
    palette.openResult(*std::ranges::find(rows, "studio", &Palette::Row::title));
    palette.openResult(*std::ranges::find(rows, "mini", &Palette::Row::title));

    palette.remove(hostB);
    EXPECT_FALSE(palette.lastOpened.value());
    EXPECT_EQ(palette.results.value()[0].title, "studio");
    applyHost(palette, hostB, "mini", "same");
    EXPECT_EQ(palette.results.value()[0].title, "studio");
    const auto same = titles(palette.results.value());
    EXPECT_EQ(std::ranges::count(same, "same"), 2);
}

} // namespace
} // namespace velmor::testing
