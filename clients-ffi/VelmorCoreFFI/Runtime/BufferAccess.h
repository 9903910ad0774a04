#pragma once

#include "VelmorCoreFFI/Errors.h"

#include <bit>
#include <concepts>
#include <cstring>
#include <utility>

namespace velmor {

/// Out of line, to keep the readers' common case small.
[[noreturn]] void throwInternalError(BindingInternalError::Kind kind);

/// A length or count as the interface passes it. One that is too large stops the process.
std::int32_t interfaceLength(std::size_t size);

/// Converts between the host's byte order and the buffers', which is big-endian.
template <std::integral T>
constexpr T bigEndian(T value) {
    return std::endian::native == std::endian::big ? value : std::byteswap(value);
}

/// Reads a call buffer in place. A read past its end throws `bufferOverflow` and consumes nothing.
class BufferReader {
public:
    explicit BufferReader(ByteSpan bytes) : rest_(bytes) {}

    std::size_t remaining() const { return rest_.size(); }

    ByteSpan readBytes(std::size_t count) {
        if (count > rest_.size()) [[unlikely]]
            throwInternalError(BindingInternalError::Kind::bufferOverflow);
        return std::exchange(rest_, rest_.subspan(count)).first(count);
    }

    template <std::integral T>
    T readInteger() {
        T value;
        std::memcpy(&value, readBytes(sizeof value).data(), sizeof value);
        return bigEndian(value);
    }

    /// A length or a count. No buffer could hold a negative one, so it is an overflow.
    std::size_t readCount() {
        const auto count = readInteger<std::int32_t>();
        if (count < 0) [[unlikely]]
            throwInternalError(BindingInternalError::Kind::bufferOverflow);
        return static_cast<std::size_t>(count);
    }

    /// The position of a case, counted from 0.
    std::size_t readCase(std::size_t caseCount) {
        const auto index = readInteger<std::int32_t>();
        if (index < 1 || std::cmp_greater(index, caseCount)) [[unlikely]]
            throwInternalError(BindingInternalError::Kind::unexpectedEnumCase);
        return static_cast<std::size_t>(index - 1);
    }

private:
    ByteSpan rest_;
};

/// Collects the bytes of one argument.
class BufferWriter {
public:
    ByteSpan bytes() const { return bytes_; }

    void writeBytes(ByteSpan bytes);

    template <std::integral T>
    void writeInteger(T value) {
        value = bigEndian(value);
        writeBytes({reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
    }

    void writeCount(std::size_t count) { writeInteger(interfaceLength(count)); }
    void writeCase(std::size_t position) { writeCount(position + 1); }

private:
    Bytes bytes_;
};

} // namespace velmor
