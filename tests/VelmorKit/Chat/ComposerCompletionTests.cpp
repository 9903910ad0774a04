#include "VelmorKit/Chat/HarnessCategory.h"
#include "VelmorKit/Chat/HarnessCompletion.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

namespace HC = HarnessCompletion;
using Range = HC::Utf16Range;

TEST(ComposerCompletionTests, QueryFindsTheTokenUnderTheCaret) {
    const std::string quoted = "see @\"my fi";
    EXPECT_EQ(HC::query("/he", std::nullopt), (HC::Query{"/", "he", Range{0, 3}}));
    EXPECT_EQ(HC::query(quoted, std::nullopt), (HC::Query{"@", "my fi", Range{4, 7}}));
    EXPECT_EQ(HC::query("@abc", 2), (HC::Query{"@", "a", Range{0, 4}}));
    EXPECT_EQ(HC::query("fix $pl now", 7), (HC::Query{"$", "pl", Range{4, 3}}));
    // After an emoji of two UTF-16 units and a family of several scalars.
    EXPECT_EQ(HC::query("\U0001F600 @a\u0301b", std::nullopt),
              (HC::Query{"@", "a\u0301b", Range{3, 4}}));

    for (const auto& [draft, caret] :
         std::vector<std::pair<std::string, std::int64_t>>{{" /he", 4},
                                                           {"ask /he", 7},
                                                           {"@abc", 0},
                                                           {"a  $b", 2},
                                                           {"", 0},
                                                           {"@a", -1},
                                                           {"@a", 3},
                                                           {"@\U0001F600", 2},
                                                           {"@e\u0301", 2},
                                                           {"plain", 5}})
        EXPECT_EQ(HC::query(draft, caret), std::nullopt) << draft << " at " << caret;
}

TEST(ComposerCompletionTests, InsertingSpacesTheToken) {
    struct Case {
        std::string draft;
        std::optional<std::int64_t> caret;
        std::string token;
        HarnessPlacement placement;
        HC::Result expected;
    };
    const auto caret = HarnessPlacement::caret;
    const auto front = HarnessPlacement::promptStart;
    for (const Case& c : std::vector<Case>{
             {"/re", {}, "/review", caret, {"/review ", 8}},
             {"fix /rev", {}, "/review", caret, {"fix /rev /review ", 17}},
             {"fix $pl", {}, "$plan", front, {"$plan fix ", 10}},
             {"see @sr now", 7, "@src/", caret, {"see @src/ now", 9}},
             {"abc", 0, "$plan", caret, {"$plan abc", 6}},
             {"$pl x", 2, "$plan", front, {"$plan x", 5}},
             {"\u00e9t\u00e9 ", {}, "@\U0001F4C1", caret, {"\u00e9t\u00e9 @\U0001F4C1 ", 8}},
             {"abc", 9, "$plan", caret, {"abc", 3}},
             {"abc", -2, "$plan", caret, {"abc", 0}},
             {"abc", 1, "", caret, {"abc", 1}},
             {"\U0001F600", 1, "$plan", caret, {"\U0001F600", 1}}})
        EXPECT_EQ(HC::inserting(c.token, c.draft, c.caret, c.placement), c.expected) << c.draft;
}

TEST(ComposerCompletionTests, FileTokensReadBackAsTheirPath) {
    EXPECT_EQ(HC::fileToken("src/main.cpp"), "@src/main.cpp");
    for (const std::string path : {"my dir/a b", "quo\"te", "back\\slash", "tab\there"}) {
        const std::string token = HC::fileToken(path);
        EXPECT_TRUE(token.starts_with("@\"")) << token;
        EXPECT_EQ(HC::unquoted(token.substr(1)), path);
        EXPECT_EQ(HC::query("x " + token, std::nullopt)->range.length,
                  static_cast<std::int64_t>(token.size()));
    }
    EXPECT_EQ(HC::unquoted("a\\"), "a\\");
    EXPECT_EQ(HC::unquoted("\\\"a\" b\""), "\"a b");
}

HarnessEntry entry(HarnessEntryKind kind, std::string token, std::string label = "",
                   std::string shortcut = "") {
    HarnessEntry made;
    made.kind = kind;
    made.token = std::move(token);
    made.label = std::move(label);
    made.shortcut = std::move(shortcut);
    return made;
}

TEST(ComposerCompletionTests, CategoriesMapSearchesToQueries) {
    using enum HarnessCategory;
    for (const auto& [category, search, query] :
         std::vector<std::tuple<HarnessCategory, std::string, std::string>>{
             {commands, "rev", ""},
             {all, "@", "@"},
             {files, "", "@"},
             {files, "src/", "@src/"},
             {skills, "@src/", "@src/"},
             {files, "main", "search:main"},
             {all, "@main", "search:main"},
             {files, "\"a b\"", "search:a b"},
             {files, "\"a b/\"", "search:a b/"}})
        EXPECT_EQ(discoveryQuery(category, search), query) << search;
    EXPECT_EQ(harnessCategory("Files"), files);
    EXPECT_EQ(harnessCategory("files"), std::nullopt);
    EXPECT_EQ(rawValue(skills), "Skills");
}

TEST(ComposerCompletionTests, MatchingHonoursCategoryTriggerAndText) {
    using enum HarnessCategory;
    const auto review = entry(HarnessEntryKind::command, "/review", "Review Changes");
    const auto shortcut = entry(HarnessEntryKind::command, "go", "Prepare", "/");
    const auto plan = entry(HarnessEntryKind::command, "$plan", "Plan");
    const auto file = entry(HarnessEntryKind::file, "@src/", "src");
    EXPECT_TRUE(matches(commands, review, "/RE"));
    EXPECT_TRUE(matches(commands, shortcut, "/re"));
    EXPECT_FALSE(matches(commands, plan, "/"));
    EXPECT_TRUE(matches(commands, plan, "$"));
    EXPECT_FALSE(matches(files, review, ""));
    EXPECT_FALSE(matches(all, review, "@x"));
    EXPECT_TRUE(matches(all, file, "@sr"));
    EXPECT_TRUE(matches(all, review, ""));
    EXPECT_TRUE(matches(skills, entry(HarnessEntryKind::skill, "$s", "\u00c9clair"), "\u00e9CL"));
}

TEST(ComposerCompletionTests, EntryTraitsReadTheToken) {
    auto folder = entry(HarnessEntryKind::file, "@src/");
    EXPECT_TRUE(browsesDirectory(folder));
    EXPECT_EQ(referencePath(folder), "src/");
    folder.token = "@\"my dir\"/";
    EXPECT_EQ(referencePath(folder), "my dir");
    folder.token = "@\"my dir/\"";
    EXPECT_TRUE(browsesDirectory(folder));
    EXPECT_EQ(referencePath(folder), "my dir/");
    folder.activation = HarnessActivation::insert;
    EXPECT_FALSE(browsesDirectory(folder));
    EXPECT_TRUE(insertsDraft(folder));

    auto command = entry(HarnessEntryKind::command, "/x/");
    EXPECT_FALSE(browsesDirectory(command));
    command.activation = HarnessActivation::browse;
    EXPECT_TRUE(browsesDirectory(command));
    command.activation = HarnessActivation::unspecified;
    command.execution = HarnessExecution::draft;
    EXPECT_TRUE(insertsDraft(command));
    command.activation = HarnessActivation::openInteraction;
    EXPECT_FALSE(insertsDraft(command));
}

} // namespace
} // namespace velmor
