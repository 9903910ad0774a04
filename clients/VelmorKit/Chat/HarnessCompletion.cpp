#include "VelmorKit/Chat/HarnessCompletion.h"

#include "VelmorPlatform/Text.h"

#include <algorithm>
#include <vector>

namespace velmor::HarnessCompletion {
namespace {

/// A draft cut into characters, with the byte and UTF-16 offset at which each one starts; the
/// entry past the last is the end of the draft.
class Characters {
public:
    explicit Characters(std::string_view text) : text_(text), parts_(Text::characters(text)) {
        bytes_.reserve(parts_.size() + 1);
        units_.reserve(parts_.size() + 1);
        std::int64_t units = 0;
        for (const std::string_view part : parts_) {
            bytes_.push_back(static_cast<std::size_t>(part.data() - text.data()));
            units_.push_back(units);
            units += static_cast<std::int64_t>(Text::utf16Length(part));
        }
        bytes_.push_back(text.size());
        units_.push_back(units);
    }

    std::size_t count() const { return parts_.size(); }
    std::string_view operator[](std::size_t index) const { return parts_[index]; }
    std::int64_t units(std::size_t index) const { return units_[index]; }
    std::size_t byte(std::size_t index) const { return bytes_[index]; }
    std::int64_t unitLength() const { return units_.back(); }

    /// The index whose offset is the caret, or nothing when the caret is no boundary.
    std::optional<std::size_t> boundary(std::int64_t caret) const {
        const auto found = std::ranges::lower_bound(units_, caret);
        if (found == units_.end() || *found != caret)
            return std::nullopt;
        return static_cast<std::size_t>(found - units_.begin());
    }

    std::string_view slice(std::size_t from, std::size_t to) const {
        return text_.substr(bytes_[from], bytes_[to] - bytes_[from]);
    }

private:
    std::string_view text_;
    std::vector<std::string_view> parts_;
    std::vector<std::size_t> bytes_;
    std::vector<std::int64_t> units_;
};

/// Where the token that starts at `start` ends: at the first white space outside quotes.
std::size_t tokenEnd(std::size_t start, const Characters& characters) {
    bool escaped = false;
    bool quoted = false;
    for (std::size_t index = start; index < characters.count(); ++index) {
        const std::string_view character = characters[index];
        if (escaped)
            escaped = false;
        else if (character == "\\")
            escaped = true;
        else if (character == "\"")
            quoted = !quoted;
        else if (!quoted && Text::isWhitespace(character))
            return index;
    }
    return characters.count();
}

struct Found {
    Query query;
    std::size_t start;
    std::size_t end;
};

std::optional<Found> find(const Characters& characters, std::size_t caret) {
    std::size_t index = 0;
    while (index < characters.count()) {
        if (Text::isWhitespace(characters[index])) {
            ++index;
            continue;
        }
        const std::size_t start = index;
        const std::size_t end = tokenEnd(start, characters);
        if (caret <= start)
            return std::nullopt;
        if (end >= caret) {
            const std::string_view first = characters[start];
            if (first != "$" && first != "@" && !(first == "/" && start == 0))
                return std::nullopt;
            Query query{std::string(first),
                        unquoted(characters.slice(start + 1, caret)),
                        {characters.units(start), characters.units(end) - characters.units(start)}};
            return Found{std::move(query), start, end};
        }
        index = end;
    }
    return std::nullopt;
}

std::int64_t caretOrEnd(std::optional<std::int64_t> caret, const Characters& characters) {
    return caret.value_or(characters.unitLength());
}

} // namespace

bool isTrigger(std::string_view character) {
    return std::ranges::find(triggers, character) != triggers.end();
}

std::optional<Query> query(std::string_view draft, std::optional<std::int64_t> caretUTF16) {
    if (draft.empty())
        return std::nullopt;
    const Characters characters(draft);
    const auto caret = characters.boundary(caretOrEnd(caretUTF16, characters));
    if (!caret)
        return std::nullopt;
    auto found = find(characters, *caret);
    if (!found)
        return std::nullopt;
    return std::move(found->query);
}

Result inserting(std::string_view token, std::string_view draft,
                 std::optional<std::int64_t> caretUTF16, HarnessPlacement placement) {
    const Characters characters(draft);
    const std::int64_t caretUnits = caretOrEnd(caretUTF16, characters);
    const auto caret = characters.boundary(caretUnits);
    if (!caret || token.empty())
        return {std::string(draft),
                std::clamp<std::int64_t>(caretUnits, 0, characters.unitLength())};

    std::size_t spanStart = *caret;
    std::size_t spanEnd = *caret;
    if (const auto found = find(characters, *caret)) {
        spanStart = found->start;
        spanEnd = found->end;
    }
    const std::string_view before = characters.slice(0, spanStart);
    const std::string_view after = characters.slice(spanEnd, characters.count());

    if (placement == HarnessPlacement::promptStart && spanStart != 0) {
        std::string joined = std::string(token) + " " + std::string(before) + std::string(after);
        const auto length = static_cast<std::int64_t>(Text::utf16Length(joined));
        return {std::move(joined), length};
    }

    const bool leadingSpace = !before.empty() && !Text::isWhitespace(characters[spanStart - 1]);
    const bool trailingSpace = after.empty() || !Text::isWhitespace(characters[spanEnd]);
    std::string head = std::string(before) + (leadingSpace ? " " : "") + std::string(token) +
                       (trailingSpace ? " " : "");
    const auto caretAfter = static_cast<std::int64_t>(Text::utf16Length(head));
    return {head + std::string(after), caretAfter};
}

std::string fileToken(std::string_view path) {
    const auto plain = std::ranges::none_of(Text::characters(path), [](std::string_view c) {
        return Text::isWhitespace(c) || c.find_first_of("\"\\") != std::string_view::npos;
    });
    if (plain)
        return "@" + std::string(path);
    const std::string escaped = Text::replacing(Text::replacing(path, "\\", "\\\\"), "\"", "\\\"");
    return "@\"" + escaped + "\"";
}

std::string unquoted(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool escaped = false;
    for (const std::string_view character : Text::characters(text)) {
        if (escaped) {
            result += character;
            escaped = false;
        } else if (character == "\\") {
            escaped = true;
        } else if (character != "\"") {
            result += character;
        }
    }
    if (escaped)
        result += '\\';
    return result;
}

} // namespace velmor::HarnessCompletion
