#pragma once

#include "VelmorKit/Markdown/AttributedText.h"
#include "VelmorKit/Markdown/ChatMarkdownDocument.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <string>
#include <string_view>

/// How `ChatMarkdownView` draws a document: the spacing, indentation, fonts, colours and spoken
/// labels of each block, and the rich text of its characters.
namespace velmor::ChatMarkdownPresenter {

using Block = ChatMarkdownDocument::Block;

/// Points between the lines of a block, beyond the font's own. The rich text adds them below
/// every line, the last one too, which the view leaves out.
inline constexpr int lineSpacing = 4;

/// Points above a block: none above the document's first block, 20 above a heading, 8 above a
/// block inside a list, 12 above any other.
double spacingBefore(const Block& block, std::int64_t firstBlockId);

/// Points from the leading edge to the block's marker column or text: 20 for each list level
/// beyond the first, and 14 more inside a quote.
double leadingInset(const Block& block);

/// What a screen reader hears of a paragraph or heading: its list marker, one space and its
/// characters, or the characters alone when it has no marker.
std::string readingLabel(const Block& block);

/// The text as rich text whose every character is escaped, so that nothing the peer wrote is read
/// as markup: emphasis, strong emphasis, inline code, strikethrough and links are the only
/// markup, and each comes from an attribute. A link is kept only when it may open; an image is
/// its alternative text. Nothing in the result refers to a resource.
QString richText(const AttributedText& text);

/// Code as rich text with every character escaped: its lines as written, never wrapped, spaced
/// as the prose around it is.
QString codeRichText(std::string_view code);

} // namespace velmor::ChatMarkdownPresenter

namespace velmor {

/// The rows of `ChatMarkdownBlocks`, which `ChatMarkdownView` draws: one map a block, in order,
/// with kind ("heading", "paragraph", "code" or "rule"), topInset, leadingInset, listDepth, marker
/// (empty for none), lineSpacing, and by kind: richText, textStyle, color (a token name),
/// readingLabel and isHeading for text; code (what a copy hands on), codeRichText (without the
/// last line's newline) and language (empty for none) for code. The block's id is left out: a
/// row is the block's identity for its view, and a revision that moves the ids of the blocks
/// after what it changed leaves their rows, and so their maps, as they were.
QVariantList toVariant(const ChatMarkdownDocument& document);
/// One map of those: the block's, in a document whose first block has `firstBlockId`.
QVariantMap toVariant(const ChatMarkdownDocument::Block& block, std::int64_t firstBlockId);

} // namespace velmor
