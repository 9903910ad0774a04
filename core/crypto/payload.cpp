#include "crypto/payload.h"

#include "base/utf8.h"
#include "crypto/labels.h"
#include "crypto/primitives/digest.h"

#include <limits>

namespace velmor::core::crypto {
namespace {

constexpr std::string_view qr_prefix = "velmor1:";
constexpr std::size_t max_qr_size = 1024;
constexpr std::size_t checksum_size = 4;
constexpr std::size_t max_hint_size = 255;

std::unexpected<VelmorError> malformed() {
    return fail(VelmorError::MalformedPairingPayload);
}

bool is_valid_hint(std::string_view hint) {
    return !hint.empty() && hint.size() <= max_hint_size && is_valid_utf8(hint);
}

Result<> check_version(std::uint16_t version) {
    if (version != pairing_protocol_version)
        return fail({.kind = VelmorError::PairingProtocolMismatch,
                     .expected = pairing_protocol_version,
                     .received = version});
    return {};
}

class BodyWriter {
public:
    void varint(std::uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            buffer_.writable()[size_++] = static_cast<std::uint8_t>(value | 0x80);
        buffer_.writable()[size_++] = static_cast<std::uint8_t>(value);
    }

    void counted(ByteSpan bytes) {
        varint(bytes.size());
        raw(bytes);
    }

    void raw(ByteSpan bytes) {
        std::ranges::copy(bytes, buffer_.writable().subspan(size_, bytes.size()).begin());
        size_ += bytes.size();
    }

    ByteSpan written() const { return buffer_.bytes().first(size_); }

private:
    Secret<max_qr_size> buffer_;
    std::size_t size_ = 0;
};

/// After a failed read it gives zeros and empty fields, so one check at the end is enough.
class BodyReader {
public:
    explicit BodyReader(ByteSpan body) : rest_(body) {}

    bool failed() const { return failed_; }

    template <std::unsigned_integral T>
    T varint() {
        T value = 0;
        for (int shift = 0; shift < std::numeric_limits<T>::digits && !rest_.empty(); shift += 7) {
            const std::uint8_t byte = take(1).front();
            const T group = byte & 0x7F;
            if (group > std::numeric_limits<T>::max() >> shift)
                break;
            value = static_cast<T>(value | group << shift);
            if (byte < 0x80)
                return value;
        }
        give_up();
        return 0;
    }

    ByteSpan counted() {
        const auto size = varint<std::uint64_t>();
        if (size <= rest_.size())
            return take(size);
        give_up();
        return {};
    }

private:
    ByteSpan take(std::size_t size) {
        return std::exchange(rest_, rest_.subspan(size)).first(size);
    }

    void give_up() {
        failed_ = true;
        rest_ = {};
    }

    ByteSpan rest_;
    bool failed_ = false;
};

/// Bytes after the last field are ignored, which leaves a later host room for more.
Result<PairingPayload> read_body(ByteSpan body) {
    BodyReader reader(body);
    const auto version = reader.varint<std::uint16_t>();
    if (reader.failed())
        return malformed();
    VELMOR_TRY(check_version(version));

    const auto host = IdentityPublicKey::from_bytes(reader.counted());
    const auto pairing_id = to_array<PairingId>(reader.counted());
    auto secret = OneTimeSecret::from_bytes(reader.counted());
    const std::string_view hint = text_of(reader.counted());
    const auto expiry = reader.varint<std::uint64_t>();
    const auto token = RendezvousToken::from_bytes(reader.counted());
    if (reader.failed() || !host || !pairing_id || !secret || !is_valid_hint(hint) || !token)
        return malformed();
    return PairingPayload{version,           *host,  *pairing_id, std::move(*secret),
                          std::string(hint), expiry, *token};
}

} // namespace

ByteArray<checksum_size> qr_checksum(ByteSpan body) {
    const Digest digest = sha256({bytes_of(labels::qr_checksum), body});
    return {digest[0], digest[1], digest[2], digest[3]};
}

Result<PairingPayload> PairingPayload::generate(const IdentityPublicKey& host, std::string hint,
                                                std::uint64_t expires_at_unix_seconds,
                                                const RandomSource& random) {
    PairingId pairing_id;
    VELMOR_TRY(random(pairing_id));
    auto secret = OneTimeSecret::generate(random);
    VELMOR_TRY(secret);
    const auto token = RendezvousToken::generate(random);
    VELMOR_TRY(token);
    return create(host, pairing_id, std::move(*secret), *token, std::move(hint),
                  expires_at_unix_seconds, pairing_protocol_version, random);
}

Result<PairingPayload> PairingPayload::create(const IdentityPublicKey& host,
                                              const PairingId& pairing_id, OneTimeSecret secret,
                                              const RendezvousToken& token, std::string hint,
                                              std::uint64_t expires_at_unix_seconds,
                                              std::uint16_t protocol_version,
                                              const RandomSource& random) {
    if (!is_valid_hint(hint))
        return malformed();
    VELMOR_TRY(check_version(protocol_version));
    auto code = ManualPairingCode::generate(random);
    VELMOR_TRY(code);
    return PairingPayload{
        protocol_version,        host,  pairing_id,      std::move(secret), std::move(hint),
        expires_at_unix_seconds, token, std::move(*code)};
}

Result<PairingPayload> PairingPayload::decode_qr(std::string_view text,
                                                 std::uint64_t now_unix_seconds) {
    if (text.size() > max_qr_size || !text.starts_with(qr_prefix))
        return malformed();
    text.remove_prefix(qr_prefix.size());
    SecretBytes decoded{Bytes(base64url_decoded_size(text))};
    if (!from_base64url(text, decoded.writable()) || decoded.bytes().size() <= checksum_size)
        return malformed();
    const ByteSpan body = decoded.bytes().first(decoded.bytes().size() - checksum_size);
    if (!equal_in_constant_time(qr_checksum(body), decoded.bytes().last(checksum_size)))
        return malformed();

    auto payload = read_body(body);
    if (payload && now_unix_seconds >= payload->expires_at_unix_seconds)
        return fail(VelmorError::PairingPayloadExpired);
    return payload;
}

Result<EncodedPairingPayload> PairingPayload::encode_qr() const {
    if (!is_valid_hint(rendezvous_hint))
        return fail(VelmorError::PairingPayloadEncodingFailed);
    BodyWriter body;
    body.varint(protocol_version);
    body.counted(host_identity_public_key.bytes());
    body.counted(pairing_id);
    body.counted(one_time_secret.bytes());
    body.counted(bytes_of(rendezvous_hint));
    body.varint(expires_at_unix_seconds);
    body.counted(rendezvous_token.bytes());
    body.raw(qr_checksum(body.written()));

    EncodedPairingPayload text(qr_prefix);
    append_base64url(text, body.written());
    return text;
}

SessionCredentials PairingPayload::into_session_credentials() && {
    manual_code.reset();
    return {pairing_id, std::move(one_time_secret)};
}

Result<ManualSessionCredentials> PairingPayload::into_session_credentials_with_manual_code() && {
    if (!manual_code)
        return fail(VelmorError::InvalidManualCode);
    return ManualSessionCredentials{std::move(one_time_secret), pairing_id,
                                    *std::exchange(manual_code, std::nullopt)};
}

} // namespace velmor::core::crypto
