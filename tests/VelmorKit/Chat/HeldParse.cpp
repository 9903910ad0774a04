#include "HeldParse.h"

#include "VelmorKit/Markdown/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstring>
#include <string_view>

namespace velmor::testing {
namespace {

cmark_node* hold(cmark_syntax_extension* extension, cmark_parser*, cmark_node*,
                 unsigned char character, cmark_inline_parser*) {
    if (character == '@')
        static_cast<HeldParse*>(cmark_syntax_extension_get_private(extension))->holdUntilLetGo();
    return nullptr;
}

} // namespace

bool HeldParse::struck() {
    constexpr std::string_view markdown = "@\n\n~~struck~~";
    cmark_gfm_core_extensions_ensure_registered();
    cmark_syntax_extension* holding = cmark_syntax_extension_new("held");
    cmark_syntax_extension_set_match_inline_func(holding, &hold);
    cmark_syntax_extension_set_private(holding, this, nullptr);
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("strikethrough"));
    cmark_parser_attach_syntax_extension(parser, holding);
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = [&] {
        const MarkdownParser::Turn turn;
        return cmark_parser_finish(parser);
    }();
    bool found = false;
    cmark_iter* iterator = cmark_iter_new(document);
    while (cmark_iter_next(iterator) != CMARK_EVENT_DONE)
        found |= std::strcmp(cmark_node_get_type_string(cmark_iter_get_node(iterator)),
                             "strikethrough") == 0;
    cmark_iter_free(iterator);
    cmark_node_free(document);
    cmark_parser_free(parser);
    cmark_syntax_extension_free(cmark_get_default_mem_allocator(), holding);
    return found;
}

void HeldParse::letGo() {
    const std::lock_guard lock(mutex_);
    letGo_ = true;
    changed_.notify_all();
}

void HeldParse::holdUntilLetGo() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.wait(lock, [this] { return letGo_; });
    held_ = false;
}

} // namespace velmor::testing
