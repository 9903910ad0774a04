#pragma once

#include "VelmorCoreFFI/Runtime/BufferAccess.h"
#include "VelmorCoreFFI/Runtime/CoreCall.h"
#include "VelmorCoreFFI/Runtime/RecordLayouts.h"

#include <algorithm>
#include <array>
#include <concepts>

namespace velmor {

/// How a `ValueType` crosses the interface. `lower` and `lift` turn a whole value into the
/// `FfiType` of an export and back. `write` and `read` handle it inside a buffer, where it takes at
/// least `minimumSize` bytes; `read` fills a value that is still in its default state.
///
/// Reading is lenient: any nonzero byte is true, and a text is repaired rather than refused.
template <class T>
struct FfiConverter;

template <class T>
struct FfiConverterPrimitive {
    using ValueType = T;
    using FfiType = T;
    static constexpr std::size_t minimumSize = sizeof(T);

    static T lower(T value) { return value; }
    static T lift(T value) { return value; }
    static void write(BufferWriter& writer, T value) { writer.writeInteger(value); }
    static void read(BufferReader& reader, T& value) { value = reader.readInteger<T>(); }
};

/// Derives the whole forms from a converter's `write` and `read`.
template <class T, class Argument = const T&>
struct FfiConverterCallBuffer {
    using ValueType = T;
    using FfiType = CallBuffer;
    /// A length, a count or a case, unless the converter says otherwise.
    static constexpr std::size_t minimumSize = sizeof(std::int32_t);

    static CallBuffer lower(Argument value) {
        BufferWriter writer;
        FfiConverter<T>::write(writer, value);
        return copyToCore(writer.bytes());
    }

    static T lift(CallBuffer buffer) {
        const ReceivedBuffer received(buffer);
        BufferReader reader(received.bytes());
        T value{};
        FfiConverter<T>::read(reader, value);
        if (reader.remaining() != 0)
            throwInternalError(BindingInternalError::Kind::incompleteData);
        return value;
    }
};

template <std::integral T>
struct FfiConverter<T> : FfiConverterPrimitive<T> {};

template <>
struct FfiConverter<bool> {
    using ValueType = bool;
    using FfiType = std::int8_t;
    static constexpr std::size_t minimumSize = 1;

    static FfiType lower(bool value) { return value ? 1 : 0; }
    static bool lift(FfiType byte) { return byte != 0; }
    static void write(BufferWriter& writer, bool value) { writer.writeInteger(lower(value)); }
    static void read(BufferReader& reader, bool& value) { value = reader.readInteger<FfiType>(); }
};

/// A whole text has no length in front. Text is repaired on its way in as well: the core refuses
/// bad UTF-8, and in a call that cannot throw that would stop the process.
struct FfiConverterString {
    using ValueType = std::string;
    using FfiType = CallBuffer;
    static constexpr std::size_t minimumSize = sizeof(std::int32_t);

    static CallBuffer lower(std::string_view text);
    static std::string lift(CallBuffer buffer) { return ReceivedBuffer(buffer).text(); }
    static void write(BufferWriter& writer, std::string_view text);
    static void read(BufferReader& reader, std::string& text);
};

template <>
struct FfiConverter<std::string> : FfiConverterString {};

struct FfiConverterData : FfiConverterCallBuffer<Bytes, ByteSpan> {
    static void write(BufferWriter& writer, ByteSpan bytes);
    static void read(BufferReader& reader, Bytes& bytes);
};

template <>
struct FfiConverter<Bytes> : FfiConverterData {};

template <class T>
struct FfiConverter<std::optional<T>> : FfiConverterCallBuffer<std::optional<T>> {
    static constexpr std::size_t minimumSize = 1;

    static void write(BufferWriter& writer, const std::optional<T>& value) {
        FfiConverter<bool>::write(writer, value.has_value());
        if (value)
            FfiConverter<T>::write(writer, *value);
    }

    static void read(BufferReader& reader, std::optional<T>& value) {
        const auto tag = reader.readInteger<std::uint8_t>();
        if (tag > 1) [[unlikely]]
            throwInternalError(BindingInternalError::Kind::unexpectedOptionalTag);
        if (tag == 1)
            FfiConverter<T>::read(reader, value.emplace());
    }
};

template <class T>
struct FfiConverter<std::vector<T>> : FfiConverterCallBuffer<std::vector<T>> {
    static void write(BufferWriter& writer, const std::vector<T>& values) {
        writer.writeCount(values.size());
        for (const T& value : values)
            FfiConverter<T>::write(writer, value);
    }

    static void read(BufferReader& reader, std::vector<T>& values) {
        const std::size_t count = reader.readCount();
        values.reserve(std::min(count, reader.remaining() / FfiConverter<T>::minimumSize));
        while (values.size() < count)
            FfiConverter<T>::read(reader, values.emplace_back());
    }
};

template <FfiEnum T>
struct FfiConverter<T> : FfiConverterCallBuffer<T> {
    static void write(BufferWriter& writer, T value) {
        writer.writeCase(std::to_underlying(value));
    }

    static void read(BufferReader& reader, T& value) {
        value = static_cast<T>(reader.readCase(FfiLayout<T>::caseCount));
    }
};

template <FfiRecord T>
struct FfiConverter<T> : FfiConverterCallBuffer<T> {
    using Fields = typename FfiLayout<T>::Fields;

    static constexpr std::size_t minimumSize = []<auto... Pointers>(Members<Pointers...>) {
        return (FfiConverter<std::remove_cvref_t<decltype(T().*Pointers)>>::minimumSize + ... + 0);
    }
    (Fields{});

    static void write(BufferWriter& writer, const T& record) {
        forEachField(record, Fields{}, [&]<class Field>(const Field& field) {
            FfiConverter<Field>::write(writer, field);
        });
    }

    static void read(BufferReader& reader, T& record) {
        forEachField(record, Fields{},
                     [&]<class Field>(Field& field) { FfiConverter<Field>::read(reader, field); });
    }
};

template <FfiUnion T>
struct FfiConverter<T> : FfiConverterCallBuffer<T> {
    static void write(BufferWriter& writer, const T& value) {
        writer.writeCase(value.index());
        std::visit([&]<class Case>(const Case& each) { FfiConverter<Case>::write(writer, each); },
                   value);
    }

    static void read(BufferReader& reader, T& value) {
        [&]<class... Cases>(Alternatives<Cases...>) {
            static constexpr std::array readers{&readAs<Cases>...};
            value = readers[reader.readCase(readers.size())](reader);
        }(typename FfiLayout<T>::Cases{});
    }

private:
    template <class Case>
    static T readAs(BufferReader& reader) {
        Case fields;
        FfiConverter<Case>::read(reader, fields);
        return T(std::move(fields));
    }
};

/// A wrapper passes a clone of its handle, and adopts one that the core returns.
template <class T>
requires std::constructible_from<T, NoHandle> && std::is_polymorphic_v<T>
struct FfiConverter<T> {
    using ValueType = T;
    using FfiType = std::uint64_t;
    static constexpr std::size_t minimumSize = sizeof(FfiType);

    static FfiType lower(const T& object) { return object.cloneHandle(); }
    static T lift(FfiType handle) { return T::unsafeFromHandle(handle); }
    static void write(BufferWriter& writer, const T& object) { writer.writeInteger(lower(object)); }
    static void read(BufferReader& reader, T& object) {
        object = lift(reader.readInteger<FfiType>());
    }
};

} // namespace velmor
