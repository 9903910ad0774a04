#pragma once

#include "VelmorKit/Markdown/PresentationIntent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

/// The inline styles of parsed markdown. A stretch of text can have any number of them.
enum class InlineIntent : std::uint8_t {
    emphasized = 1 << 0,
    stronglyEmphasized = 1 << 1,
    code = 1 << 2,
    strikethrough = 1 << 3,
};

class InlineIntents {
public:
    constexpr InlineIntents() = default;
    constexpr InlineIntents(InlineIntent intent) : bits_(static_cast<std::uint8_t>(intent)) {}

    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool contains(InlineIntent intent) const {
        return (bits_ & static_cast<std::uint8_t>(intent)) != 0;
    }
    constexpr void insert(InlineIntent intent) { bits_ |= static_cast<std::uint8_t>(intent); }

    constexpr bool operator==(const InlineIntents&) const = default;

private:
    std::uint8_t bits_ = 0;
};

/// All that a stretch of text carries besides its characters.
struct TextAttributes {
    InlineIntents inlineIntents;
    /// Where the text links to.
    std::optional<std::string> link;
    /// The address of the image that the text stands for. Nothing fetches it.
    std::optional<std::string> imageURL;
    PresentationIntent presentationIntent;

    bool operator==(const TextAttributes&) const = default;
};

/// UTF-8 text cut into runs of equal attributes. No run is empty and neighbouring runs differ, so
/// two texts are equal exactly when their characters and attributes are.
class AttributedText {
public:
    struct Run {
        /// Byte offsets into `characters()`.
        std::size_t begin = 0;
        std::size_t end = 0;
        TextAttributes attributes;

        bool operator==(const Run&) const = default;
    };

    AttributedText() = default;
    explicit AttributedText(std::string_view characters, TextAttributes attributes = {});

    const std::string& characters() const { return characters_; }
    const std::vector<Run>& runs() const { return runs_; }
    bool empty() const { return characters_.empty(); }

    /// Appends the characters with the attributes, joining the last run when they are equal.
    void append(std::string_view characters, const TextAttributes& attributes);
    void append(const AttributedText& text);

    /// The characters from byte `begin` to byte `end`, with their attributes. Both must lie within
    /// the text, and `begin` not after `end`.
    AttributedText sliced(std::size_t begin, std::size_t end) const;

    /// Lets `change` edit the attributes of every run, then joins runs that became equal.
    void changeAttributes(const std::function<void(TextAttributes&)>& change);

    bool operator==(const AttributedText&) const = default;

private:
    std::string characters_;
    std::vector<Run> runs_;
};

} // namespace velmor
