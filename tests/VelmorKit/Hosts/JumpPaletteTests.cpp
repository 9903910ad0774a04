#include "VelmorKit/Hosts/JumpPaletteViewModel.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>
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

std::vector<std::string> titles(const std::vector<Palette::RowRef>& rows) {
    std::vector<std::string> shown;
    for (const auto& row : rows)
        shown.push_back(row->title);
    return shown;
}

/// The first row of the results that passes the test.
template <class Test>
const Palette::Row* findRow(const Palette& palette, Test test) {
    const auto& rows = palette.results.value();
    const auto row = std::ranges::find_if(rows, [&](const auto& shown) { return test(*shown); });
    return row == rows.end() ? nullptr : row->get();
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
        const auto shown = findRow(
            palette, [](const Palette::Row& row) { return row.kind == Palette::Kind::pane; });
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->breadcrumb, each.paneBreadcrumb);
    }
}

TEST(JumpPalette, BuildsOneRowForEachThingWithItsPlace) {
    Palette palette;
    applyHost(palette, hostA, "studio", "");
    ASSERT_EQ(palette.results.value().size(), 6u);
    const auto find = [&](Palette::Kind kind, std::string_view title = {}) {
        return *findRow(palette, [&](const Palette::Row& row) {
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
    EXPECT_EQ(nameless.results.value()[0]->breadcrumb, "");

    // A pane whose tab is missing names no workspace, not even one whose id is empty.
    Palette loose;
    loose.apply(hostA, "studio", HostPresence::connected, {}, {}, {{"", "s1", "", "loose"}}, {},
                {{.paneId = "p1", .tabId = "gone", .epoch = 1, .title = "stray"}});
    const auto stray =
        findRow(loose, [](const Palette::Row& row) { return row.kind == Palette::Kind::pane; });
    ASSERT_NE(stray, nullptr);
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
    palette.openResult(*zeta);
    palette.openResult(*main);
    EXPECT_EQ(titles(palette.results.value()),
              (std::vector<std::string>{"main", "Zeta", "app", "build", "shell", "studio"}));
    EXPECT_EQ(palette.lastOpened.value(), main->target);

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
    EXPECT_EQ(palette.results.value()[0]->title, "main");
}

TEST(JumpPalette, RemovingAHostForgetsItsRecency) {
    Palette palette;
    applyHost(palette, hostA, "studio", "same");
    applyHost(palette, hostB, "mini", "same");
    const auto named = [&](std::string_view title) {
        return *findRow(palette, [&](const Palette::Row& row) { return row.title == title; });
    };
    palette.openResult(named("studio"));
    palette.openResult(named("mini"));

    palette.remove(hostB);
    EXPECT_FALSE(palette.lastOpened.value());
    EXPECT_EQ(palette.results.value()[0]->title, "studio");
    applyHost(palette, hostB, "mini", "same");
    EXPECT_EQ(palette.results.value()[0]->title, "studio");
    const auto same = titles(palette.results.value());
    EXPECT_EQ(std::ranges::count(same, "same"), 2);
}

/// A host of a few things each, the pane titles given; hosts apart differ in every id.
struct Catalog {
    std::string host;
    std::vector<std::string> paneTitles;
    AmbientState firstPane = AmbientState::idle;
    /// Shown in no row.
    std::uint64_t lastMessageAt = 0;
};

void apply(Palette& palette, const Bytes& host, const Catalog& catalog) {
    std::vector<Pane> panes;
    for (std::size_t index = 0; index < catalog.paneTitles.size(); ++index) {
        panes.push_back({.paneId = fmt::format("p{}", index),
                         .tabId = "t1",
                         .epoch = 1,
                         .title = catalog.paneTitles[index],
                         .ambient = index == 0 ? catalog.firstPane : AmbientState::idle,
                         .lastAssistantMessageAtUnixMs = catalog.lastMessageAt});
    }
    palette.apply(host, catalog.host, HostPresence::connected, {}, {{"s1", catalog.host + " main"}},
                  {{"w1", "s1", "/src", "app"}}, {{"t1", "w1", "shell"}}, std::move(panes));
}

TEST(JumpPalette, AHostsChangeRemakesOnlyItsRowsAndOrdersThemAsAFullBuildWould) {
    const Bytes hostC{0xC};
    const Catalog a{"studio", {"build", "deploy", "Alpha"}};
    const Catalog b{"mini", {"lamp", "zeta", "Build docs"}};
    const Catalog c{"tower", {"alpha tests", "merge"}};
    // B's first pane starts to work, its second is renamed to sort first, and a pane is added.
    const Catalog changed{
        "mini", {"lamp", "aardvark", "Build docs", "tidy"}, AmbientState::working};

    Palette palette;
    apply(palette, hostA, a);
    apply(palette, hostB, b);
    apply(palette, hostC, c);
    const auto opened = [](Palette& model, std::string_view title) {
        const auto& rows = model.results.value();
        model.openResult(**std::ranges::find_if(
            rows, [&](const Palette::RowRef& row) { return row->title == title; }));
    };
    opened(palette, "merge");
    opened(palette, "lamp");
    palette.setQuery("a");
    const auto before = palette.results.value();
    apply(palette, hostB, changed);
    const auto& after = palette.results.value();

    // The same rows as a palette that met the hosts as they are now, in the same order, groups
    // included.
    Palette fresh;
    apply(fresh, hostA, a);
    apply(fresh, hostB, changed);
    apply(fresh, hostC, c);
    opened(fresh, "merge");
    opened(fresh, "lamp");
    fresh.setQuery("a");
    EXPECT_EQ(titles(after), titles(fresh.results.value()));
    EXPECT_EQ(after, fresh.results.value());
    EXPECT_EQ(palette.groups.value(), fresh.groups.value());
    EXPECT_EQ(titles(after)[0], "lamp") << "opened last";
    EXPECT_EQ(titles(after)[1], "aardvark");

    // What the change left alone is the row that was shown, the changed host's included.
    std::size_t kept = 0;
    for (const Palette::RowRef& row : after) {
        const auto was = std::ranges::find(before, row->target,
                                           [](const Palette::RowRef& old) { return old->target; });
        if (was == before.end() || **was != *row)
            continue;
        EXPECT_TRUE(was->isSame(row)) << row->title;
        ++kept;
    }
    EXPECT_EQ(kept, after.size() - 2) << "only the working and the renamed pane are new rows";

    // A catalog applied again, or changed only where no row shows it, tells no one, searched or
    // not.
    int told = 0;
    const auto watchResults = palette.results.addNotifier([&] { ++told; });
    const auto watchGroups = palette.groups.addNotifier([&] { ++told; });
    Catalog quiet = changed;
    quiet.lastMessageAt = 7;
    for (const std::string query : {"a", ""}) {
        palette.setQuery(query);
        told = 0;
        apply(palette, hostB, changed);
        apply(palette, hostB, quiet);
        apply(palette, hostB, changed);
        EXPECT_EQ(told, 0) << query;
    }
    palette.remove(hostB);
    fresh.remove(hostB);
    fresh.setQuery("");
    EXPECT_EQ(told, 2);
    EXPECT_EQ(titles(palette.results.value()), titles(fresh.results.value()));
    EXPECT_EQ(palette.results.value(), fresh.results.value());
    EXPECT_EQ(palette.groups.value(), fresh.groups.value());
}

TEST(JumpPalette, ResultsKeptAndReadLaterShowTheRowsOfTheirTime) {
    const Catalog a{"studio", {"build", "deploy"}};
    const Catalog b{"mini", {"lamp", "zeta"}};
    Palette palette;
    apply(palette, hostA, a);
    apply(palette, hostB, b);
    const auto unread = palette.results.value();
    const auto unreadGroups = palette.groups.value();

    // Changes that nobody reads in between, by more hosts than one, laid out at the first read.
    for (int host = 3; host < 15; ++host)
        apply(palette, Bytes{0x50, static_cast<std::uint8_t>(host)},
              {fmt::format("host {}", host), {}});
    apply(palette, hostB, {"mini", {"lamp", "aardvark"}});
    palette.remove(hostA);

    Palette then;
    apply(then, hostA, a);
    apply(then, hostB, b);
    EXPECT_EQ(titles(unread), titles(then.results.value()));
    EXPECT_EQ(unreadGroups, then.groups.value());
    const auto& now = palette.results.value();
    EXPECT_EQ(now.size(), 12u * 4u + 6u);
    EXPECT_EQ(now[0]->title, "aardvark");
    EXPECT_TRUE(std::ranges::is_sorted(now, [](const auto& a, const auto& b) {
        return Text::localizedCompareIgnoringCase(a->title, b->title) < 0;
    }));
}

} // namespace
} // namespace velmor::testing
