#pragma once

// How a whole argument or result of each type crosses the interface.

#include "ffi/exports/owned_buffer.h"
#include "ffi/exports/reference.h"
#include "ffi/exports/value_reader.h"
#include "ffi/exports/value_writer.h"

namespace velmor::core::ffi {

/// Stands for an exported object among the types of arguments and results.
template <class T>
struct Object;

/// A text or bytes still in their argument's buffer. They are copied only for an operation that
/// asks for its own.
template <class View, class Owner>
struct Borrowed {
    operator View() const { return view; }
    operator Owner() const { return Owner(view.begin(), view.end()); }

    View view;
};

/// `Raw` is what the export takes or returns, and `Held` owns it during the call. `lift` throws
/// `LiftFailure` for a malformed value. This general form serves every type that is encoded.
template <class T>
struct Passing {
    using Raw = CallBuffer;
    using Held = OwnedBuffer;

    static auto lift(const OwnedBuffer& buffer) {
        buffer.check();
        ValueReader reader(buffer.bytes());
        auto value = read(reader);
        reader.finish();
        return value;
    }

    static CallBuffer lower(const T& value) {
        ValueWriter writer;
        writer.reserve(ValueWriter::size_of(value));
        writer.write(value);
        return writer.release();
    }

private:
    static auto read(ValueReader& reader) {
        if constexpr (std::same_as<T, Bytes>)
            return Borrowed<ByteSpan, Bytes>{reader.view_bytes()};
        else
            return reader.next<T>();
    }
};

template <std::integral T>
struct Passing<T> {
    using Raw = T;
    using Held = T;

    static T lift(T value) { return value; }
    static T lower(T value) { return value; }
};

template <>
struct Passing<bool> {
    using Raw = std::int8_t;
    using Held = std::int8_t;

    static bool lift(std::int8_t byte) { return lift_bool(byte); }
    static std::int8_t lower(bool value) { return value ? 1 : 0; }
};

/// A whole text has no length in front, and its encoding is the caller's promise.
template <>
struct Passing<std::string> {
    using Raw = CallBuffer;
    using Held = OwnedBuffer;

    static Borrowed<std::string_view, std::string> lift(const OwnedBuffer& buffer) {
        buffer.check();
        return {text_of(buffer.bytes())};
    }

    static CallBuffer lower(std::string_view text) {
        return OwnedBuffer::copy_of(bytes_of(text)).release();
    }
};

template <class T>
struct Passing<Object<T>> {
    using Raw = std::uint64_t;
    using Held = Reference<T>;

    static std::shared_ptr<T> lift(const Reference<T>& reference) { return reference.shared(); }

    static std::uint64_t lower(std::shared_ptr<T> object) {
        return Reference<T>::make_handle(std::move(object));
    }
};

template <>
struct Passing<void> {
    using Raw = void;
};

} // namespace velmor::core::ffi
