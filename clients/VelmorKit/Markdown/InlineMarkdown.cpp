#include "VelmorKit/Markdown/InlineMarkdown.h"

#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

namespace velmor::InlineMarkdown {
namespace {

using Document = ChatMarkdownDocument;

// The newline characters of Unicode.
std::string_view withoutNewlinesAround(std::string_view text) {
    static constexpr std::string_view newlines[] = {"\n",     "\v",     "\f",    "\r",
                                                    "\u0085", "\u2028", "\u2029"};
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view newline : newlines) {
            if (text.starts_with(newline)) {
                text.remove_prefix(newline.size());
                trimmed = true;
            }
            if (text.ends_with(newline)) {
                text.remove_suffix(newline.size());
                trimmed = true;
            }
        }
    }
    return text;
}

AttributedText piece(const Document::Block& block) {
    if (holds<Document::BlockKind::Heading>(block.kind)) {
        AttributedText heading = block.text;
        heading.changeAttributes([](TextAttributes& attributes) {
            attributes.inlineIntents.insert(InlineIntent::stronglyEmphasized);
        });
        return heading;
    }
    if (holds<Document::BlockKind::Code>(block.kind))
        return AttributedText(withoutNewlinesAround(block.plainText()),
                              {.inlineIntents = InlineIntent::code});
    return block.text;
}

} // namespace

AttributedText attributed(std::string_view markdown) {
    const Document document(markdown);
    AttributedText result;
    for (const Document::Block& block : document.blocks()) {
        if (holds<Document::BlockKind::Rule>(block.kind))
            continue;
        AttributedText line;
        if (block.listMarker)
            line.append(*block.listMarker + " ", {});
        line.append(piece(block));
        if (!result.empty())
            result.append("\n", {});
        result.append(line);
    }
    result.changeAttributes([](TextAttributes& attributes) {
        attributes.presentationIntent = {};
        attributes.link.reset();
        attributes.imageURL.reset();
    });
    return result;
}

std::string plain(std::string_view markdown) {
    return attributed(markdown).characters();
}

} // namespace velmor::InlineMarkdown
