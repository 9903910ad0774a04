#include "VelmorKit/Markdown/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

TEST(InlineMarkdown, PutsOneBlockOnEachLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"# Title\nbody", "Title\nbody"},
        {"1. one\n2. two\n3. three", "1. one\n2. two\n3. three"},
        {"- one\n- two", "• one\n• two"},
        {"- outer\n  - inner", "• outer\n• inner"},
        {"- first\n\n  second", "• first\nsecond"},
        {"```\nfirst\nsecond\n```", "first\nsecond"},
        {"above\n\n---\n\nbelow", "above\nbelow"},
        {"> quoted", "quoted"},
        {"[a link](https://velmor.example) and ![a chart](https://velmor.example/c.png)",
         "a link and a chart"},
        {"hard  \nbreak", "hard\nbreak"},
        // A code block of newlines alone adds nothing before the first line, a newline after it.
        {"```\n\n\n```\n\ntext", "text"},
        {"text\n\n```\n\n\n```", "text\n"},
        {"   ", "   "},
        {"![](https://velmor.example/c.png)", "![](https://velmor.example/c.png)"},
    };
    for (const auto& [markdown, plain] : cases)
        EXPECT_EQ(InlineMarkdown::plain(markdown), plain) << markdown;
}

// The inline intents of each run, as "text:intents" with s strong, e emphasis, c code.
std::vector<std::string> styles(const AttributedText& text) {
    std::vector<std::string> runs;
    for (const AttributedText::Run& run : text.runs()) {
        std::string described = text.characters().substr(run.begin, run.end - run.begin) + ":";
        const InlineIntents intents = run.attributes.inlineIntents;
        if (intents.contains(InlineIntent::stronglyEmphasized))
            described += "s";
        if (intents.contains(InlineIntent::emphasized))
            described += "e";
        if (intents.contains(InlineIntent::code))
            described += "c";
        runs.push_back(described);
    }
    return runs;
}

TEST(InlineMarkdown, KeepsOnlyInlineStyles) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"# Title *with* `code`\nplain", {"Title :s", "with:se", " :s", "code:sc", "\nplain:"}},
        {"- # Listed", {"• :", "Listed:s"}},
        {"```sh\nls\n```", {"ls:c"}},
        {"[**bold link**](https://velmor.example)", {"bold link:s"}},
    };
    for (const auto& [markdown, expected] : cases)
        EXPECT_EQ(styles(InlineMarkdown::attributed(markdown)), expected) << markdown;

    const AttributedText text = InlineMarkdown::attributed(
        "# H\n\n- [link](https://velmor.example) ![image](https://velmor.example/i.png)");
    for (const AttributedText::Run& run : text.runs()) {
        EXPECT_TRUE(run.attributes.presentationIntent.empty());
        EXPECT_EQ(run.attributes.link, std::nullopt);
        EXPECT_EQ(run.attributes.imageURL, std::nullopt);
    }
}

} // namespace
} // namespace velmor::testing
