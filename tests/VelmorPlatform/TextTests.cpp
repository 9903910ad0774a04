#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Text.h"
#include "support/Bidi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmor::testing {
namespace {

TEST(Text, CutsAtCharactersAsAReaderSeesThem) {
    const std::string text = "e\u0301🇩🇪\r\nx";
    EXPECT_EQ(Text::characters(text).size(), 4u);
    EXPECT_EQ(Text::prefix(text, 2), "e\u0301🇩🇪");
    EXPECT_EQ(Text::suffix(text, 2), "\r\nx");
    EXPECT_EQ(Text::utf16Length(text), 9u);
    EXPECT_EQ(Text::capitalized("ßa"), "SSa");
    EXPECT_EQ(Text::trimmed("\u00a0\n a b\u2028"), "a b");
    EXPECT_EQ(Text::trimmed(" \t"), "");
}

TEST(Text, CutsAsciiWhereTheRulesDo) {
    // Plain ASCII is cut without the break iterator; these sit on the seams with text that is not.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"\r\r\n\n", {"\r", "\r\n", "\n"}},
        {"x\r", {"x", "\r"}},
        {"ab\u0301c", {"a", "b\u0301", "c"}},
        {"a\u200d", {"a\u200d"}},
        {"\r\n\u0301", {"\r\n", "\u0301"}},
        {"1🇩🇪🇩🇪", {"1", "🇩🇪", "🇩🇪"}},
        {"é\u0301a", {"é\u0301", "a"}},
    };
    for (const auto& [text, expected] : cases) {
        const auto cut = Text::characters(text);
        EXPECT_EQ(std::vector<std::string>(cut.begin(), cut.end()), expected) << text;
    }
    EXPECT_EQ(Text::prefix("ab\u0301c", 2), "ab\u0301");
    EXPECT_EQ(Text::prefix("abc\r\n", 4), "abc\r\n");
    EXPECT_EQ(Text::capitalized("pro"), "Pro");
}

TEST(Text, SurvivesIllFormedBytes) {
    EXPECT_EQ(Text::repaired("a\xff\xe2\x82"), "a\ufffd\ufffd");
    EXPECT_EQ(Text::characters("\xf0\x9f").size(), 1u);
    EXPECT_EQ(Text::trimmed(" \xff "), "\xff");
}

// The text without the directional controls, which show nothing of their own.
std::string shown(std::string_view text) {
    std::string result(text);
    for (const char* control :
         {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"})
        result = Text::replacing(result, control, "");
    return result;
}

TEST(Text, IsolatesAHostsTextFromTheWordsAroundIt) {
    constexpr std::string_view words = " on build-box";
    const std::pair<const char*, const char*> cases[] = {
        {"RLO", "Restart\u202E"},
        {"RLE", "Restart\u202B"},
        {"LRO", "\u202DRestart"},
        {"LRE", "\u202ARestart"},
        {"RLI", "Restart\u2067"},
        {"LRI", "Restart\u2066 \u05D0"},
        {"FSI", "\u2068\u05D0 Restart"},
        {"right to left", "\u05D0\u05D1 1"},
        {"stray PDF", "\u202C\u202E\u202C\u202C\u202E"},
        {"stray PDI", "\u2069\u202E"},
        {"PDI past an override", "\u2067\u202E\u2069\u202E"},
        {"PDF within an isolate", "\u202E\u2067\u202C\u202E"},
        {"many", "\u202E\u202B\u2067\u202D\u2068\u202A"},
        {"line breaks", "a\u202E\nb\u202E\r\nc\u2029\u202E"},
        {"ill-formed", "\u202E\xff"},
    };
    for (const auto& [name, host] : cases) {
        const std::string isolated = Text::isolated(host);
        EXPECT_FALSE(readsLeftToRight(host + std::string(words), words)) << name;
        EXPECT_TRUE(readsLeftToRight(isolated + std::string(words), words)) << name;
        EXPECT_TRUE(readsLeftToRight("Denied " + isolated + std::string(words), "Denied ")) << name;
        EXPECT_EQ(shown(isolated), shown(host)) << name;
    }
    EXPECT_EQ(Text::isolated("Restart\u202E"), "\u2068Restart\u202E\u202C\u2069");
    EXPECT_EQ(Text::isolated("\u2069\u05D0"), "\u2068\u05D0\u2069");
    EXPECT_EQ(Text::isolated("\u0661"), "\u2068\u0661\u2069");

    // A text that turns no direction stays as it is.
    for (const char* host : {"", "build-box", "codex 0.154.0", "e\u0301 \u00B7 \u2014", "\xff"})
        EXPECT_EQ(Text::isolated(host), host);
}

TEST(Text, IgnoresCaseAndCompositionButNotAccents) {
    EXPECT_TRUE(Text::containsIgnoringCase("CAFE\u0301 au lait", "café"));
    EXPECT_FALSE(Text::containsIgnoringCase("Café", "cafe"));
    EXPECT_TRUE(Text::compare("e\u0301", "é") == 0);
    EXPECT_TRUE(Text::localizedCompareIgnoringCase("apple", "Banana") < 0);
    EXPECT_TRUE(Text::localizedCompareIgnoringCase("apple", "APPLE") == 0);
}

TEST(Text, AFoldedPartIsFoundInAFoldedTextExactlyWhereTheSearchFindsIt) {
    const char* texts[] = {
        "CAFE\u0301 au lait", "Café",    "STRASSE",     "Straße",          "ǅemal",
        "İstanbul",           "ΣΊΣΥΦΟΣ", "plain ascii", "\xff\xfe broken", ""};
    const char* parts[] = {"café",    "cafe",  "strasse", "ß", "dž",     "i̇stanbul",
                           "σίσυφος", "ASCII", "\xff",    " ", "e\u0301"};
    for (const char* text : texts) {
        for (const char* part : parts) {
            EXPECT_EQ(Text::containsIgnoringCase(text, part),
                      Text::caseFolded(text).find(Text::caseFolded(part)) != std::string::npos)
                << text << " / " << part;
        }
    }
}

TEST(Text, SortKeysOrderAsTheLocalizedComparison) {
    const char* texts[] = {"apple", "APPLE", "Banana", "banana split", "",
                           "é",     "e",     "Zeta",   "\xff"};
    for (const char* a : texts) {
        for (const char* b : texts) {
            EXPECT_EQ(Text::localizedSortKeyIgnoringCase(a) <=>
                          Text::localizedSortKeyIgnoringCase(b),
                      Text::localizedCompareIgnoringCase(a, b))
                << a << " " << b;
        }
    }
}

TEST(Encoding, DecodingIsStrict) {
    EXPECT_EQ(Base64::decode("/+8="), (Bytes{0xff, 0xef}));
    for (const char* text : {"/+8", "/+9=", "_-8=", "/+8=\n", "/+8=AAAA"})
        EXPECT_FALSE(Base64::decode(text)) << text;
    EXPECT_EQ(Hex::decode("0aFf"), (Bytes{0x0a, 0xff}));
    for (const char* text : {"0", "0g", "-1", " 1"})
        EXPECT_FALSE(Hex::decode(text)) << text;
}

} // namespace
} // namespace velmor::testing
