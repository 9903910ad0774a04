#include "DuviduDesign/VelmorType.h"
#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::testing {
namespace {

namespace presenter = ChatMarkdownPresenter;

std::vector<double> spacings(std::string_view markdown) {
    const ChatMarkdownDocument document(markdown);
    std::vector<double> result;
    for (const auto& block : document.blocks())
        result.push_back(presenter::spacingBefore(block, document.blocks().front().id));
    return result;
}

TEST(ChatMarkdownPresenter, SpacesBlocksByWhatTheyAre) {
    // Heading first, paragraph, list items, a heading inside a list, code, a rule, a heading.
    EXPECT_EQ(spacings("# Title\n\nText\n\n- one\n- # two\n\n```\ncode\n```\n\n---\n\n## End"),
              (std::vector<double>{0, 12, 8, 20, 12, 12, 20}));
    EXPECT_EQ(spacings("- first"), std::vector<double>{0});
}

TEST(ChatMarkdownPresenter, IndentsListLevelsBeyondTheFirstAndQuotes) {
    const ChatMarkdownDocument document("- a\n  - b\n    - c\n\n> d\n\n> - e\n>   - f");
    std::vector<double> insets;
    for (const auto& block : document.blocks())
        insets.push_back(presenter::leadingInset(block));
    EXPECT_EQ(insets, (std::vector<double>{0, 20, 40, 14, 14, 34}));
}

TEST(ChatMarkdownPresenter, SpeaksTheMarkerBeforeTheText) {
    const ChatMarkdownDocument document("3. *three*\n\n   more\n\nplain");
    const auto& blocks = document.blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(presenter::readingLabel(blocks[0]), "3. three");
    EXPECT_EQ(presenter::readingLabel(blocks[1]), "more");
    EXPECT_EQ(presenter::readingLabel(blocks[2]), "plain");
}

TEST(ChatMarkdownPresenter, EscapesEveryCharacterAndKeepsOnlyLinksThatMayOpen) {
    AttributedText text("<img src=x> & \"q\" ", {});
    text.append("bold", {.inlineIntents = InlineIntent::stronglyEmphasized});
    text.append("run", {.link = "javascript:alert(1)"});
    text.append("site", {.link = "https://velmor.example/\"><img src=x>"});
    const QString rich = presenter::richText(text);
    EXPECT_FALSE(rich.contains("<img")) << rich.toStdString();
    EXPECT_TRUE(rich.contains("&lt;img src=x&gt; &amp; &quot;q&quot; <b>bold</b>run<a href="))
        << rich.toStdString();
    EXPECT_TRUE(rich.contains("href=\"https://velmor.example/&quot;&gt;&lt;img src=x&gt;\""))
        << rich.toStdString();
    EXPECT_EQ(rich.count("<a "), 1);
}

TEST(ChatMarkdownPresenter, GivesEachKindItsFontColourAndText) {
    const ChatMarkdownDocument document(
        "## Two\n\n### Three\n\n> quoted\n>\n> # quoted title\n\n```\nline\n```\n\n```js\nx\n```");
    const QVariantList blocks = toVariant(document);
    ASSERT_EQ(blocks.size(), 6);
    const auto field = [&](int index, const char* key) { return blocks[index].toMap()[key]; };
    EXPECT_EQ(field(0, "textStyle").toInt(), static_cast<int>(VelmorTextStyle::sheetTitle));
    EXPECT_EQ(field(1, "textStyle").toInt(), static_cast<int>(VelmorTextStyle::nav));
    EXPECT_TRUE(field(1, "isHeading").toBool());
    EXPECT_EQ(field(2, "color").toString(), "text2");
    EXPECT_EQ(field(2, "textStyle").toInt(), static_cast<int>(VelmorTextStyle::body));
    EXPECT_FALSE(field(2, "isHeading").toBool());
    EXPECT_EQ(field(3, "color").toString(), "text");
    EXPECT_EQ(field(4, "kind").toString(), "code");
    EXPECT_EQ(field(4, "code").toString(), "line\n");
    EXPECT_EQ(field(4, "codeRichText").toString(), presenter::codeRichText("line"));
    EXPECT_EQ(field(4, "language").toString(), "");
    EXPECT_EQ(field(5, "language").toString(), "js");
    EXPECT_TRUE(toVariant(ChatMarkdownDocument("")).isEmpty());
}

} // namespace
} // namespace velmor::testing
