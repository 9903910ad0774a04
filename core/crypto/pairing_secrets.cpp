#include "crypto/pairing_secrets.h"

#include "crypto/labels.h"
#include "crypto/primitives/digest.h"

namespace velmor::core::crypto {
namespace {

constexpr std::string_view base32_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view code_separators = "\t\n\f\r -";
constexpr std::size_t code_group_size = 4;

/// The digit for the low five bits.
std::uint8_t base32_digit(unsigned bits) {
    return static_cast<std::uint8_t>(base32_digits[bits & 0x1F]);
}

} // namespace

Result<OneTimeSecret> OneTimeSecret::from_bytes(ByteSpan bytes) {
    if (bytes.size() != size || is_all_zero(bytes))
        return fail(VelmorError::MalformedPairingPayload);
    return OneTimeSecret(Secret<size>(bytes.first<size>()));
}

Result<OneTimeSecret> OneTimeSecret::generate(const RandomSource& random) {
    const auto drawn = random_secret<size>(random);
    VELMOR_TRY(drawn);
    return from_bytes(drawn->bytes());
}

Result<RendezvousToken> RendezvousToken::from_bytes(ByteSpan bytes) {
    const auto token = to_array<Array>(bytes);
    if (!token || is_all_zero(bytes))
        return fail(VelmorError::MalformedPairingPayload);
    return RendezvousToken(*token);
}

Result<RendezvousToken> RendezvousToken::decode(std::string_view text) {
    Array bytes;
    if (!from_base64url(text, bytes))
        return fail(VelmorError::MalformedPairingPayload);
    return from_bytes(bytes);
}

Result<RendezvousToken> RendezvousToken::generate(const RandomSource& random) {
    Array bytes;
    VELMOR_TRY(random(bytes));
    return from_bytes(bytes);
}

std::string RendezvousToken::encode() const {
    std::string text;
    append_base64url(text, bytes_);
    return text;
}

ByteArray<2> manual_checksum(ByteSpan random_characters) {
    const Digest digest = sha256({bytes_of(labels::manual_checksum), random_characters});
    const unsigned leading = from_big_endian<std::uint16_t>(digest);
    return {base32_digit(leading >> 11), base32_digit(leading >> 6)};
}

Result<ManualPairingCode> ManualPairingCode::generate(const RandomSource& random) {
    Secret<size> code;
    const auto drawn = code.writable().first<random_size>();
    VELMOR_TRY(random(drawn));
    std::ranges::transform(drawn, drawn.begin(), base32_digit);
    std::ranges::copy(manual_checksum(drawn), code.writable().subspan<random_size>().begin());
    return ManualPairingCode(std::move(code));
}

Result<ManualPairingCode> ManualPairingCode::parse(std::string_view typed) {
    Secret<size> code;
    std::size_t kept = 0;
    for (char character : typed) {
        if (code_separators.contains(character))
            continue;
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
        if (kept == size || !base32_digits.contains(character))
            return fail(VelmorError::InvalidManualCode);
        code.writable()[kept++] = static_cast<std::uint8_t>(character);
    }
    if (kept != size || !equal_in_constant_time(manual_checksum(code.bytes().first<random_size>()),
                                                code.bytes().subspan<random_size>()))
        return fail(VelmorError::InvalidManualCode);
    return ManualPairingCode(std::move(code));
}

std::string ManualPairingCode::display() const {
    std::string text;
    text.reserve(size + size / code_group_size);
    for (std::size_t start = 0; start < size; start += code_group_size) {
        if (start > 0)
            text += '-';
        text += canonical().substr(start, code_group_size);
    }
    return text;
}

Result<OneTimeSecret> ManualPairingCode::derive_pairing_secret() const {
    const auto derived = derive_secret<OneTimeSecret::size>({}, characters_.bytes(),
                                                            bytes_of(labels::manual_credential));
    VELMOR_TRY(derived);
    return OneTimeSecret::from_bytes(derived->bytes());
}

} // namespace velmor::core::crypto
