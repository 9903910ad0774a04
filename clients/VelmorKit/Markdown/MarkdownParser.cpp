#include "VelmorKit/Markdown/MarkdownParser.h"

#include "VelmorKit/Markdown/MarkdownBounds.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velmor::MarkdownParser {
namespace {

using Kind = PresentationIntent::Kind;

struct FreeParser {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct FreeNode {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct FreeIterator {
    void operator()(cmark_iter* iterator) const { cmark_iter_free(iterator); }
};
using Tree = std::unique_ptr<cmark_node, FreeNode>;

constexpr std::string_view thematicBreak = "—";

struct Extensions {
    cmark_syntax_extension* table;
    cmark_syntax_extension* strikethrough;
};

const Extensions& extensions() {
    static const Extensions registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return Extensions{.table = cmark_find_syntax_extension("table"),
                          .strikethrough = cmark_find_syntax_extension("strikethrough")};
    }();
    return registered;
}

// Whose turn it is. A thread that waits with a deadline goes first, so that a short parse on the
// main thread waits for the parse under way alone, not for those queued behind it.
struct Turns {
    std::mutex mutex;
    std::condition_variable freed;
    bool taken = false;
    std::size_t hurried = 0;
};

Turns& turns() {
    static Turns shared;
    return shared;
}

thread_local std::size_t turnsHeld = 0;

Tree parsedTree(std::string_view markdown) {
    const Extensions& found = extensions();
    const bool tables = MarkdownBounds::tablesFit(markdown);
    const std::unique_ptr<cmark_parser, FreeParser> parser(
        cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
    if (tables)
        cmark_parser_attach_syntax_extension(parser.get(), found.table);
    cmark_parser_attach_syntax_extension(parser.get(), found.strikethrough);
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    // The inlines are read as the parse finishes, and only they use the table.
    const Turn turn;
    return Tree(cmark_parser_finish(parser.get()));
}

std::string_view literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? std::string_view(text) : std::string_view();
}

std::optional<std::string> languageHint(cmark_node* node) {
    int length = 0;
    int offset = 0;
    char character = 0;
    if (!cmark_node_get_fenced(node, &length, &offset, &character))
        return std::nullopt;
    const std::string_view info = cmark_node_get_fence_info(node);
    const std::string_view word = info.substr(0, info.find_first_of(" \t"));
    if (word.empty())
        return std::nullopt;
    return std::string(word);
}

bool is(cmark_node* node, const char* typeName) {
    return std::strcmp(cmark_node_get_type_string(node), typeName) == 0;
}

// Turns the iterator's enter and exit events into text. The open blocks and inline containers
// live in vectors, so no depth of nesting grows the stack.
class Walk {
public:
    void enter(cmark_node* node) {
        if (isBlock(node))
            enterBlock(node);
        else
            enterInline(node);
    }

    void exit(cmark_node* node) {
        if (isBlock(node))
            exitBlock(node);
        else
            exitInline(node);
    }

    AttributedText text;

private:
    static bool isBlock(cmark_node* node) {
        return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
    }

    PresentationIntent nested(Kind kind, std::int64_t value = 0,
                              std::optional<std::string> languageHint = std::nullopt) {
        return blocks_.back().nested({.kind = kind,
                                      .identity = ++identities_,
                                      .value = value,
                                      .languageHint = std::move(languageHint)});
    }

    void appendBlock(std::string_view characters, PresentationIntent intent) {
        text.append(characters, {.presentationIntent = std::move(intent)});
    }

    void enterBlock(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_CODE_BLOCK:
            appendBlock(literal(node), nested(Kind::codeBlock, 0, languageHint(node)));
            return;
        case CMARK_NODE_HTML_BLOCK: {
            std::string_view html = literal(node);
            if (html.ends_with('\n'))
                html.remove_suffix(1);
            appendBlock(html, nested(Kind::paragraph));
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            appendBlock(thematicBreak, nested(Kind::thematicBreak));
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            blocks_.push_back(nested(Kind::blockQuote));
            return;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            blocks_.push_back(nested(ordered ? Kind::orderedList : Kind::unorderedList));
            ordinals_.push_back(ordered ? cmark_node_get_list_start(node) : 1);
            return;
        }
        case CMARK_NODE_ITEM: {
            const std::int64_t ordinal = ordinals_.empty() ? 1 : ordinals_.back()++;
            blocks_.push_back(nested(Kind::listItem, ordinal));
            return;
        }
        case CMARK_NODE_PARAGRAPH:
            blocks_.push_back(nested(Kind::paragraph));
            return;
        case CMARK_NODE_HEADING:
            blocks_.push_back(nested(Kind::header, cmark_node_get_heading_level(node)));
            return;
        default:
            break;
        }
        if (is(node, "table"))
            blocks_.push_back(nested(Kind::table));
        else if (is(node, "table_header") || is(node, "table_row"))
            blocks_.push_back(nested(Kind::tableRow));
        else if (is(node, "table_cell"))
            blocks_.push_back(nested(Kind::tableCell));
        else
            blocks_.push_back(blocks_.back()); // the document, or a block that adds nothing
    }

    void exitBlock(cmark_node* node) {
        if (cmark_node_get_type(node) == CMARK_NODE_LIST)
            ordinals_.pop_back();
        blocks_.pop_back();
    }

    void enterInline(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            text.append(literal(node), attributes());
            return;
        case CMARK_NODE_CODE: {
            TextAttributes code = attributes();
            code.inlineIntents.insert(InlineIntent::code);
            text.append(literal(node), code);
            return;
        }
        case CMARK_NODE_SOFTBREAK:
            text.append(" ", attributes());
            return;
        case CMARK_NODE_LINEBREAK:
            text.append("\n", attributes());
            return;
        case CMARK_NODE_EMPH:
            ++emphasis_;
            return;
        case CMARK_NODE_STRONG:
            ++strongEmphasis_;
            return;
        case CMARK_NODE_LINK: {
            const std::string_view url = cmark_node_get_url(node);
            links_.push_back(opens(url) ? std::optional<std::string>(url) : std::nullopt);
            return;
        }
        case CMARK_NODE_IMAGE:
            images_.emplace_back(cmark_node_get_url(node));
            return;
        default:
            if (is(node, "strikethrough"))
                ++strikethrough_;
            return;
        }
    }

    void exitInline(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_EMPH:
            --emphasis_;
            return;
        case CMARK_NODE_STRONG:
            --strongEmphasis_;
            return;
        case CMARK_NODE_LINK:
            links_.pop_back();
            return;
        case CMARK_NODE_IMAGE:
            images_.pop_back();
            return;
        default:
            if (is(node, "strikethrough"))
                --strikethrough_;
            return;
        }
    }

    TextAttributes attributes() const {
        TextAttributes current{.presentationIntent = blocks_.back()};
        if (emphasis_ > 0)
            current.inlineIntents.insert(InlineIntent::emphasized);
        if (strongEmphasis_ > 0)
            current.inlineIntents.insert(InlineIntent::stronglyEmphasized);
        if (strikethrough_ > 0)
            current.inlineIntents.insert(InlineIntent::strikethrough);
        if (!links_.empty())
            current.link = links_.back();
        if (!images_.empty())
            current.imageURL = images_.back();
        return current;
    }

    std::vector<PresentationIntent> blocks_{PresentationIntent()};
    std::vector<std::int64_t> ordinals_;
    std::int64_t identities_ = 0;
    std::size_t emphasis_ = 0;
    std::size_t strongEmphasis_ = 0;
    std::size_t strikethrough_ = 0;
    std::vector<std::optional<std::string>> links_;
    std::vector<std::string> images_;
};

std::string lowercasedAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

} // namespace

Turn::Turn() {
    if (turnsHeld > 0)
        return;
    Turns& shared = turns();
    std::unique_lock lock(shared.mutex);
    shared.freed.wait(lock, [&] { return !shared.taken && shared.hurried == 0; });
    shared.taken = true;
    holds_ = true;
    ++turnsHeld;
}

Turn::Turn(Taken) : holds_(true) {
    ++turnsHeld;
}

std::optional<Turn> Turn::within(std::chrono::nanoseconds patience) {
    if (turnsHeld > 0)
        return Turn();
    Turns& shared = turns();
    std::unique_lock lock(shared.mutex);
    ++shared.hurried;
    const bool came = shared.freed.wait_for(lock, patience, [&] { return !shared.taken; });
    --shared.hurried;
    if (!came) {
        // Those that wait without a deadline may go now.
        if (shared.hurried == 0)
            shared.freed.notify_all();
        return std::nullopt;
    }
    shared.taken = true;
    lock.unlock();
    return Turn(Taken{});
}

Turn::Turn(Turn&& other) noexcept : holds_(std::exchange(other.holds_, false)) {}

Turn::~Turn() {
    if (!holds_)
        return;
    --turnsHeld;
    Turns& shared = turns();
    {
        const std::lock_guard lock(shared.mutex);
        shared.taken = false;
    }
    shared.freed.notify_all();
}

std::optional<AttributedText> parse(std::string_view markdown) {
    if (!MarkdownBounds::nestingFits(markdown) || !MarkdownBounds::htmlFits(markdown) ||
        !MarkdownBounds::imagesFit(markdown))
        return std::nullopt;
    const Tree tree = parsedTree(markdown);
    if (!tree)
        return std::nullopt;
    Walk walk;
    const std::unique_ptr<cmark_iter, FreeIterator> iterator(cmark_iter_new(tree.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iterator.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iterator.get());
        if (event == CMARK_EVENT_ENTER)
            walk.enter(node);
        else
            walk.exit(node);
    }
    return std::move(walk.text);
}

bool opens(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string lowered = lowercasedAscii(url.substr(0, colon));
    return lowered == "http" || lowered == "https" || lowered == "mailto";
}

} // namespace velmor::MarkdownParser
