#include "VelmorPlatform/Encoding.h"

#include <QByteArray>

#include <charconv>

namespace velmor {
namespace {

QByteArray borrowed(std::string_view text) {
    return QByteArray::fromRawData(text.data(), std::ssize(text));
}

} // namespace

std::string Base64::encode(ByteSpan bytes) {
    return borrowed(textOf(bytes)).toBase64().toStdString();
}

std::optional<Bytes> Base64::decode(std::string_view text) {
    // Qt skips what it can't read; writing the result back shows whether it skipped anything.
    const QByteArray decoded = QByteArray::fromBase64(borrowed(text));
    if (decoded.toBase64() != borrowed(text))
        return std::nullopt;
    return Bytes(decoded.begin(), decoded.end());
}

std::string Hex::encode(ByteSpan bytes) {
    return borrowed(textOf(bytes)).toHex().toStdString();
}

std::optional<Bytes> Hex::decode(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes(text.size() / 2);
    for (const char* digits = text.data(); std::uint8_t & byte : bytes) {
        if (std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2)
            return std::nullopt;
        digits += 2;
    }
    return bytes;
}

} // namespace velmor
