#include "VelmorKit/Markdown/AttributedText.h"

#include <algorithm>
#include <cassert>

namespace velmor {

AttributedText::AttributedText(std::string_view characters, TextAttributes attributes) {
    append(characters, attributes);
}

void AttributedText::append(std::string_view characters, const TextAttributes& attributes) {
    if (characters.empty())
        return;
    const std::size_t begin = characters_.size();
    characters_ += characters;
    if (!runs_.empty() && runs_.back().attributes == attributes)
        runs_.back().end = characters_.size();
    else
        runs_.push_back({.begin = begin, .end = characters_.size(), .attributes = attributes});
}

void AttributedText::append(const AttributedText& text) {
    for (const Run& run : text.runs_)
        append(std::string_view(text.characters_).substr(run.begin, run.end - run.begin),
               run.attributes);
}

AttributedText AttributedText::sliced(std::size_t begin, std::size_t end) const {
    assert(begin <= end && end <= characters_.size());
    AttributedText slice;
    auto run =
        std::upper_bound(runs_.begin(), runs_.end(), begin,
                         [](std::size_t offset, const Run& run) { return offset < run.end; });
    for (; run != runs_.end() && run->begin < end; ++run) {
        const std::size_t from = std::max(begin, run->begin);
        const std::size_t to = std::min(end, run->end);
        slice.append(std::string_view(characters_).substr(from, to - from), run->attributes);
    }
    return slice;
}

void AttributedText::changeAttributes(const std::function<void(TextAttributes&)>& change) {
    std::vector<Run> changed;
    changed.reserve(runs_.size());
    for (Run& run : runs_) {
        change(run.attributes);
        if (!changed.empty() && changed.back().attributes == run.attributes)
            changed.back().end = run.end;
        else
            changed.push_back(std::move(run));
    }
    runs_ = std::move(changed);
}

} // namespace velmor
