#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"

#include "DuviduDesign/PaletteSingleton.h"
#include "DuviduDesign/TypeSingleton.h"
#include "DuviduDesign/VelmorSemanticColor.h"
#include "DuviduDesign/VelmorType.h"
#include "VelmorKit/Markdown/MarkdownParser.h"
#include "VelmorPlatform/QtText.h"
#include "VelmorPlatform/Variant.h"

#include <QVariantMap>

#include <algorithm>
#include <string_view>

namespace velmor::ChatMarkdownPresenter {
namespace {

using Cases = ChatMarkdownBlockKindCases;

constexpr double headingSpacing = 20;
constexpr double listSpacing = 8;
constexpr double blockSpacing = 12;
constexpr double listLevelIndent = 20;
constexpr double quoteIndent = 14;

// The markup that one run's attributes ask for, opened in this order and closed in reverse.
struct RunMarkup {
    QString open;
    QString close;
};

RunMarkup markup(const TextAttributes& attributes) {
    RunMarkup result;
    const auto wrap = [&](const QString& open, const QString& close) {
        result.open += open;
        result.close.prepend(close);
    };
    if (attributes.link && MarkdownParser::opens(*attributes.link)) {
        static const QString accent = toQColor(VelmorSemanticColor::accent.resolved()).name();
        wrap(QStringLiteral("<a href=\"%1\" style=\"color:%2\">")
                 .arg(toQString(*attributes.link).toHtmlEscaped(), accent),
             QStringLiteral("</a>"));
    }
    const InlineIntents intents = attributes.inlineIntents;
    if (intents.contains(InlineIntent::stronglyEmphasized))
        wrap(QStringLiteral("<b>"), QStringLiteral("</b>"));
    if (intents.contains(InlineIntent::emphasized))
        wrap(QStringLiteral("<i>"), QStringLiteral("</i>"));
    if (intents.contains(InlineIntent::strikethrough))
        wrap(QStringLiteral("<s>"), QStringLiteral("</s>"));
    if (intents.contains(InlineIntent::code))
        wrap(QStringLiteral("<span style=\"font-family:'%1'\">").arg(FontFamilyName::mono),
             QStringLiteral("</span>"));
    return result;
}

// A paragraph of rich text whose spaces and line breaks stand as written.
QString opening(const char* whiteSpace) {
    return QStringLiteral("<p style=\"margin:0; white-space:%1; line-height:%2px; "
                          "-qt-line-height-type:line-distance\">")
        .arg(QLatin1String(whiteSpace))
        .arg(lineSpacing);
}

} // namespace

double spacingBefore(const Block& block, std::int64_t firstBlockId) {
    if (block.id == firstBlockId)
        return 0;
    if (holds<Cases::Heading>(block.kind))
        return headingSpacing;
    if (block.listDepth > 0)
        return listSpacing;
    return blockSpacing;
}

double leadingInset(const Block& block) {
    const double levels = static_cast<double>(std::max<std::int64_t>(block.listDepth - 1, 0));
    return levels * listLevelIndent + (block.isQuoted ? quoteIndent : 0);
}

std::string readingLabel(const Block& block) {
    if (!block.listMarker)
        return block.plainText();
    return *block.listMarker + " " + block.plainText();
}

QString richText(const AttributedText& text) {
    // A hard break is a newline in the characters.
    QString result = opening("pre-wrap");
    const std::string& characters = text.characters();
    for (const AttributedText::Run& run : text.runs()) {
        const RunMarkup around = markup(run.attributes);
        result += around.open;
        result += toQString(std::string_view(characters).substr(run.begin, run.end - run.begin))
                      .toHtmlEscaped();
        result += around.close;
    }
    result += QStringLiteral("</p>");
    return result;
}

QString codeRichText(std::string_view code) {
    return opening("pre") + toQString(code).toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace velmor::ChatMarkdownPresenter

namespace velmor {
namespace {

namespace presenter = ChatMarkdownPresenter;
using Cases = ChatMarkdownBlockKindCases;

// A code block's characters end in a newline, which would draw as an empty last line.
std::string_view shownCode(std::string_view code) {
    if (code.ends_with('\n'))
        code.remove_suffix(1);
    return code;
}

} // namespace

QVariantMap toVariant(const ChatMarkdownDocument::Block& block, std::int64_t firstBlockId) {
    QVariantMap map{
        {"topInset", presenter::spacingBefore(block, firstBlockId)},
        {"leadingInset", presenter::leadingInset(block)},
        {"listDepth", static_cast<int>(std::min<std::int64_t>(block.listDepth, 1'000'000))},
        {"marker", toQString(block.listMarker.value_or(""))},
        {"lineSpacing", presenter::lineSpacing},
    };
    const auto prose = [&](const char* kind, VelmorTextStyle style, const char* color) {
        map.insert("kind", kind);
        map.insert("isHeading", style != VelmorTextStyle::body);
        map.insert("textStyle", static_cast<int>(style));
        map.insert("color", color);
        map.insert("richText", presenter::richText(block.text));
        map.insert("readingLabel", toQString(presenter::readingLabel(block)));
    };
    match(
        block.kind,
        [&](const Cases::Heading& heading) {
            // A heading keeps the text colour inside a quote too.
            prose("heading",
                  heading.level <= 2 ? VelmorTextStyle::sheetTitle : VelmorTextStyle::nav, "text");
        },
        [&](const Cases::Paragraph&) {
            // A quote shows as indentation, and its prose in the second text colour.
            prose("paragraph", VelmorTextStyle::body, block.isQuoted ? "text2" : "text");
        },
        [&](const Cases::Code& code) {
            map.insert("kind", "code");
            map.insert("code", toQString(block.plainText()));
            map.insert("codeRichText", presenter::codeRichText(shownCode(block.plainText())));
            map.insert("language", toQString(code.language.value_or("")));
        },
        [&](const Cases::Rule&) { map.insert("kind", "rule"); });
    return map;
}

QVariantList toVariant(const ChatMarkdownDocument& document) {
    QVariantList list;
    const auto blocks = document.blocks();
    if (blocks.empty())
        return list;
    list.reserve(static_cast<qsizetype>(blocks.size()));
    const std::int64_t firstBlockId = blocks.front().id;
    for (const auto& block : blocks)
        list.append(toVariant(block, firstBlockId));
    return list;
}

} // namespace velmor
