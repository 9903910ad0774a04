#pragma once

#include "ffi/exports/owned_buffer.h"
#include "ffi/exports/panic.h"
#include "ffi/record_layouts.h"

#include <bit>
#include <concepts>
#include <utility>

namespace velmor::core::ffi {

/// Writes values in the encoding of call buffers. Panics on a text, byte string or sequence whose
/// length no i32 can hold.
class ValueWriter {
public:
    /// The number of bytes that `write(value)` appends. A writer that reserves them first makes one
    /// allocation and never moves what it has written.
    template <std::integral T>
    static constexpr std::size_t size_of(T) {
        return sizeof(T);
    }

    static std::size_t size_of(const std::string& text) { return counted_size(text.size()); }
    static std::size_t size_of(const Bytes& bytes) { return counted_size(bytes.size()); }

    template <class T>
    static std::size_t size_of(const std::optional<T>& value) {
        return sizeof(bool) + (value ? size_of(*value) : 0);
    }

    template <class T>
    static std::size_t size_of(const std::vector<T>& values) {
        std::size_t size = sizeof(std::int32_t);
        for (const T& value : values)
            size += size_of(value);
        return size;
    }

    template <InterfaceEnum T>
    static constexpr std::size_t size_of(T) {
        return sizeof(std::int32_t);
    }

    template <InterfaceUnion T>
    static std::size_t size_of(const T& value) {
        return sizeof(std::int32_t) +
               std::visit([](const auto& fields) { return size_of(fields); }, value);
    }

    template <InterfaceRecord T>
    static std::size_t size_of(const T& record) {
        return [&]<auto... Pointers>(Members<Pointers...>) {
            return (size_of(record.*Pointers) + ... + 0);
        }
        (typename Layout<T>::Fields{});
    }

    void reserve(std::size_t size) { buffer_.reserve(size); }

    template <std::integral T>
    void write(T value) {
        if constexpr (sizeof(T) > 1 && std::endian::native == std::endian::little)
            value = std::byteswap(value);
        buffer_.append(value);
    }

    void write(const std::string& text) { write_counted(bytes_of(text)); }
    void write(const Bytes& bytes) { write_counted(bytes); }

    template <class T>
    void write(const std::optional<T>& value) {
        write(value.has_value());
        if (value)
            write(*value);
    }

    template <class T>
    void write(const std::vector<T>& values) {
        write_count(values.size());
        for (const T& value : values)
            write(value);
    }

    template <InterfaceEnum T>
    void write(T value) {
        write_case(std::to_underlying(value));
    }

    template <InterfaceUnion T>
    void write(const T& value) {
        write_case(value.index());
        std::visit([this](const auto& fields) { this->write(fields); }, value);
    }

    template <InterfaceRecord T>
    void write(const T& record) {
        [&]<auto... Pointers>(Members<Pointers...>) {
            (write(record.*Pointers), ...);
        }
        (typename Layout<T>::Fields{});
    }

    CallBuffer release() { return buffer_.release(); }

private:
    void write_case(std::size_t position) { write(static_cast<std::int32_t>(position + 1)); }

    void write_count(std::size_t count) {
        if (!std::in_range<std::int32_t>(count)) [[unlikely]]
            throw Panic("a value is too long for a call buffer");
        write(static_cast<std::int32_t>(count));
    }

    static std::size_t counted_size(std::size_t length) { return sizeof(std::int32_t) + length; }

    void write_counted(ByteSpan bytes) {
        write_count(bytes.size());
        buffer_.append(bytes.data(), bytes.size());
    }

    OwnedBuffer buffer_;
};

} // namespace velmor::core::ffi
