#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace velmor {

/// The blocks that enclose a stretch of parsed markdown, from the innermost outward. Intents made
/// by `nested` share the blocks around them, so a document nested a thousand levels deep costs one
/// component a block, not a thousand a run, and letting go of one never recurses.
class PresentationIntent {
    struct Node;

public:
    enum class Kind : std::uint8_t {
        paragraph,
        header,
        codeBlock,
        orderedList,
        unorderedList,
        listItem,
        blockQuote,
        thematicBreak,
        table,
        tableRow,
        tableCell,
    };

    struct Component {
        Kind kind = Kind::paragraph;
        /// Unique within one parse, counting from 1 in document order.
        std::int64_t identity = 0;
        /// A header's level or a list item's ordinal; 0 for the other kinds.
        std::int64_t value = 0;
        /// A code block's language: the first word after its opening fence.
        std::optional<std::string> languageHint;

        bool operator==(const Component&) const = default;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Component;
        using difference_type = std::ptrdiff_t;
        using pointer = const Component*;
        using reference = const Component&;

        Iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        Iterator& operator++();
        Iterator operator++(int);
        bool operator==(const Iterator&) const = default;

    private:
        friend class PresentationIntent;
        explicit Iterator(const Node* node) : node_(node) {}
        const Node* node_ = nullptr;
    };

    /// No component: text that no block encloses.
    PresentationIntent() = default;

    /// The intent of a block that `component` describes, directly inside this one.
    PresentationIntent nested(Component component) const;

    bool empty() const { return innermost_ == nullptr; }

    /// The innermost component. The intent must not be empty.
    const Component& innermost() const;

    /// Innermost first.
    Iterator begin() const;
    Iterator end() const { return {}; }

    /// Compares the components in order, identities included.
    bool operator==(const PresentationIntent& other) const;

private:
    std::shared_ptr<Node> innermost_;
};

} // namespace velmor
