#include "ffi/exports/value_reader.h"

#include "base/utf8.h"
#include "ffi/exports/panic.h"

#include <fmt/core.h>

#include <utility>

namespace velmor::core::ffi {
namespace {

constexpr std::size_t longest_character = 4;

[[noreturn]] void fail_short(std::size_t remaining, std::size_t needed) {
    throw LiftFailure(
        fmt::format("not enough bytes remaining in buffer ({} < {})", remaining, needed));
}

/// Whether some continuation would make `start` one well-formed character.
bool begins_character(std::string_view start) {
    // Only the second byte has a narrower range, and that range always includes one of these two.
    for (const char continuation : {'\x80', '\xBF'}) {
        for (std::string text(start); text.size() < longest_character;) {
            text += continuation;
            if (is_valid_utf8(text))
                return true;
        }
    }
    return false;
}

/// Says where `text`, which must be ill-formed, stops being UTF-8.
[[noreturn]] void fail_utf8(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t size = 1; start + size <= text.size(); ++size) {
        const auto character = text.substr(start, size);
        if (is_valid_utf8(character)) {
            start += std::exchange(size, 0);
        } else if (!begins_character(character)) {
            throw LiftFailure(fmt::format("invalid utf-8 sequence of {} bytes from index {}",
                                          std::max<std::size_t>(size - 1, 1), start));
        }
    }
    throw LiftFailure(fmt::format("incomplete utf-8 byte sequence from index {}", start));
}

} // namespace

bool lift_bool(std::int8_t byte) {
    if (byte != 0 && byte != 1)
        throw LiftFailure("unexpected byte for Boolean");
    return byte == 1;
}

void ValueReader::read(std::string& text) {
    const auto view = text_of(take(read_count()));
    if (!is_valid_utf8(view))
        fail_utf8(view);
    text = view;
}

void ValueReader::read(Bytes& bytes) {
    const ByteSpan view = view_bytes();
    bytes.assign(view.begin(), view.end());
}

ByteSpan ValueReader::view_bytes() {
    const std::size_t size = read_count();
    // A byte string is a sequence of single bytes, so what it lacks is its first missing one.
    if (size > rest_.size())
        fail_short(0, 1);
    return take(size);
}

void ValueReader::finish() const {
    if (!rest_.empty()) {
        throw LiftFailure(
            fmt::format("junk data left in buffer after lifting (count: {})", rest_.size()));
    }
}

ByteSpan ValueReader::take(std::size_t size) {
    if (size > rest_.size())
        fail_short(rest_.size(), size);
    return std::exchange(rest_, rest_.subspan(size)).first(size);
}

bool ValueReader::read_presence() {
    const auto tag = next<std::uint8_t>();
    if (tag > 1)
        throw LiftFailure("unexpected tag byte for Option");
    return tag == 1;
}

std::size_t ValueReader::read_count() {
    const auto count = next<std::int32_t>();
    if (count < 0)
        throw LiftFailure("out of range integral type conversion attempted");
    return static_cast<std::size_t>(count);
}

std::size_t ValueReader::read_case(std::string_view type_name, std::size_t case_count) {
    const auto index = next<std::int32_t>();
    if (index < 1 || std::cmp_greater(index, case_count))
        throw LiftFailure(fmt::format("Invalid {} enum value: {}", type_name, index));
    return static_cast<std::size_t>(index - 1);
}

} // namespace velmor::core::ffi
