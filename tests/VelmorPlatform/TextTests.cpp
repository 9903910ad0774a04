#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Text.h"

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

TEST(Text, IgnoresCaseAndCompositionButNotAccents) {
    EXPECT_TRUE(Text::containsIgnoringCase("CAFE\u0301 au lait", "café"));
    EXPECT_FALSE(Text::containsIgnoringCase("Café", "cafe"));
    EXPECT_TRUE(Text::compare("e\u0301", "é") == 0);
    EXPECT_TRUE(Text::localizedCompareIgnoringCase("apple", "Banana") < 0);
    EXPECT_TRUE(Text::localizedCompareIgnoringCase("apple", "APPLE") == 0);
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
