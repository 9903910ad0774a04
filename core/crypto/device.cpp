#include "crypto/device.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velmor::core::crypto {
namespace {

constexpr std::size_t max_name_characters = 64;
constexpr std::size_t max_marks_in_a_row = 2;

/// A fixed list, so that every build of either side cleans a name alike.
bool is_white_space(UChar32 c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

Result<DeviceId> DeviceId::from_bytes(ByteSpan bytes) {
    const auto id = to_array<ByteArray<16>>(bytes);
    if (!id)
        return fail(VelmorError::InvalidDeviceId);
    return DeviceId{*id};
}

Result<DeviceId> DeviceId::parse(std::string_view text) {
    DeviceId id;
    if (!from_hex(text, id.bytes))
        return fail(VelmorError::InvalidDeviceId);
    return id;
}

std::optional<std::string> sanitize_device_name(std::string_view name) {
    std::string clean;
    std::size_t characters = 0;
    const auto emit = [&](std::string_view character) {
        if (characters++ < max_name_characters)
            clean += character;
    };

    bool space_pending = false;
    std::size_t marks = 0;
    for (std::size_t next = 0; next < name.size() && characters < max_name_characters;) {
        const std::size_t start = next;
        UChar32 c = 0;
        U8_NEXT(name.data(), next, name.size(), c);
        if (is_white_space(c)) {
            space_pending = !clean.empty();
            marks = 0;
            continue;
        }
        // A negative value stands for bytes that are not UTF-8.
        if (c < 0 || (U_GET_GC_MASK(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0)
            continue;
        marks = (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0 ? marks + 1 : 0;
        if (marks > max_marks_in_a_row)
            continue;
        if (std::exchange(space_pending, false))
            emit(" ");
        emit(name.substr(start, next - start));
    }
    if (clean.empty())
        return std::nullopt;
    return clean;
}

} // namespace velmor::core::crypto
