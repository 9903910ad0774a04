#include "VelmorCoreFFI/Runtime/Converters.h"

#include "VelmorCoreFFI/Runtime/Utf8.h"

namespace velmor {
namespace {

/// Gives `use` the text's bytes, copying them only when they need repair.
template <class Use>
auto withWellFormedBytes(std::string_view text, Use use) {
    std::string repaired;
    if (!isWellFormedUtf8(text))
        text = repaired = wellFormedUtf8(text);
    return use(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

CallBuffer FfiConverterString::lower(std::string_view text) {
    return withWellFormedBytes(text, copyToCore);
}

void FfiConverterString::write(BufferWriter& writer, std::string_view text) {
    withWellFormedBytes(text, [&](ByteSpan bytes) { FfiConverterData::write(writer, bytes); });
}

void FfiConverterString::read(BufferReader& reader, std::string& text) {
    const ByteSpan bytes = reader.readBytes(reader.readCount());
    const std::string_view read(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (isWellFormedUtf8(read)) [[likely]]
        text.assign(read);
    else
        text = wellFormedUtf8(read);
}

void FfiConverterData::write(BufferWriter& writer, ByteSpan bytes) {
    writer.writeCount(bytes.size());
    writer.writeBytes(bytes);
}

void FfiConverterData::read(BufferReader& reader, Bytes& bytes) {
    const ByteSpan view = reader.readBytes(reader.readCount());
    bytes.assign(view.begin(), view.end());
}

} // namespace velmor
