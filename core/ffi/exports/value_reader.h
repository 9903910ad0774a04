#pragma once

#include "ffi/record_layouts.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>

namespace velmor::core::ffi {

/// Throws `LiftFailure` for anything but 0 and 1.
bool lift_bool(std::int8_t byte);

/// The fewest bytes that a value of `T` takes in a call buffer.
template <class T>
constexpr std::size_t min_encoded_size() {
    if constexpr (std::integral<T>) {
        return sizeof(T);
    } else if constexpr (InterfaceRecord<T>) {
        return []<auto... Pointers>(Members<Pointers...>) {
            return (min_encoded_size<std::remove_cvref_t<decltype(T().*Pointers)>>() + ... + 0);
        }
        (typename Layout<T>::Fields{});
    } else if constexpr (requires(T value) { value.has_value(); }) {
        return 1;
    } else {
        return sizeof(std::int32_t);
    }
}

/// Reads values in the encoding of call buffers, strictly: whatever the writer would not have
/// written throws `LiftFailure`. Each `read` fills a value that is still in its default state.
class ValueReader {
public:
    explicit ValueReader(ByteSpan bytes) : rest_(bytes) {}

    template <std::integral T>
    void read(T& value) {
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
        if constexpr (std::endian::native == std::endian::little)
            value = std::byteswap(value);
    }

    void read(bool& value) { value = lift_bool(next<std::int8_t>()); }
    void read(std::string& text);
    void read(Bytes& bytes);

    template <class T>
    void read(std::optional<T>& value) {
        if (read_presence())
            read(value.emplace());
    }

    template <class T>
    void read(std::vector<T>& values) {
        constexpr std::size_t element_size = min_encoded_size<T>();
        const std::size_t count = read_count();
        values.reserve(std::min(count, rest_.size() / element_size));
        while (values.size() < count)
            read(values.emplace_back());
    }

    template <InterfaceEnum T>
    void read(T& value) {
        value = static_cast<T>(read_case(Layout<T>::name, Layout<T>::case_names.size()));
    }

    template <InterfaceUnion T>
    void read(T& value) {
        [&]<class... Cases>(Alternatives<Cases...>) {
            static constexpr std::array readers{&ValueReader::read_as<T, Cases>...};
            value = (this->*readers[read_case(Layout<T>::name, readers.size())])();
        }(typename Layout<T>::Cases{});
    }

    template <InterfaceRecord T>
    void read(T& record) {
        [&]<auto... Pointers>(Members<Pointers...>) {
            (read(record.*Pointers), ...);
        }
        (typename Layout<T>::Fields{});
    }

    template <class T>
    T next() {
        T value{};
        read(value);
        return value;
    }

    /// Reads a byte string without copying it.
    ByteSpan view_bytes();

    /// Requires that every byte has been read.
    void finish() const;

private:
    template <class Union, class Case>
    Union read_as() {
        return next<Case>();
    }

    ByteSpan take(std::size_t size);
    bool read_presence();
    std::size_t read_count();
    /// The case's position, counted from 0.
    std::size_t read_case(std::string_view type_name, std::size_t case_count);

    ByteSpan rest_;
};

} // namespace velmor::core::ffi
