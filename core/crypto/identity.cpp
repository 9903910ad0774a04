#include "crypto/identity.h"

namespace velmor::core::crypto {
namespace {

constexpr std::size_t min_material_size = 24;

/// One draw in 2^32 is out of range, so this many in a row mean that the source is broken.
constexpr int max_scalar_draws = 16;

Key padded_scalar(ByteSpan digits) {
    Key scalar;
    std::ranges::copy(digits, scalar.writable().last(digits.size()).begin());
    return scalar;
}

} // namespace

Result<IdentitySignature> IdentitySignature::from_bytes(ByteSpan bytes) {
    const auto pair = to_array<p256::Signature>(bytes);
    if (!pair || !p256::is_valid_scalar(bytes.first<p256::scalar_size>()) ||
        !p256::is_valid_scalar(bytes.last<p256::scalar_size>()))
        return fail(VelmorError::InvalidIdentitySignature);
    return IdentitySignature(*pair);
}

Result<IdentityPublicKey> IdentityPublicKey::from_bytes(ByteSpan bytes) {
    const auto point = to_array<p256::CompressedPoint>(bytes);
    if (!point || !p256::decompress(*point))
        return fail(VelmorError::InvalidIdentityPublicKey);
    return IdentityPublicKey(*point);
}

p256::UncompressedPoint IdentityPublicKey::uncompressed_sec1_bytes() const {
    return p256::decompress(bytes_).value();
}

Result<> IdentityPublicKey::verify(ByteSpan message, ByteSpan signature) const {
    const auto parsed = IdentitySignature::from_bytes(signature);
    VELMOR_TRY(parsed);
    if (!p256::verify(uncompressed_sec1_bytes(), message, parsed->bytes()))
        return fail(VelmorError::SignatureVerificationFailed);
    return {};
}

Result<IdentityKeyMaterial> IdentityKeyMaterial::from_bytes(SecretBytes bytes) {
    const ByteSpan digits = bytes.bytes();
    if (digits.size() < min_material_size || digits.size() > p256::scalar_size ||
        !p256::is_valid_scalar(padded_scalar(digits).bytes()))
        return fail(VelmorError::InvalidIdentityKeyMaterial);
    return IdentityKeyMaterial(std::move(bytes));
}

IdentityKey::IdentityKey(Key scalar)
    : scalar_(std::move(scalar)), public_key_(p256::public_point(scalar_.bytes())) {}

Result<IdentityKey> IdentityKey::generate(const RandomSource& random) {
    for (int draw = 0; draw < max_scalar_draws; ++draw) {
        auto scalar = random_secret<p256::scalar_size>(random);
        VELMOR_TRY(scalar);
        if (p256::is_valid_scalar(scalar->bytes()))
            return IdentityKey(std::move(*scalar));
    }
    return fail(VelmorError::RandomnessFailed);
}

Result<std::optional<IdentityKey>> IdentityKey::load_existing(const IdentityKeyStore& store) {
    const auto material = store.load();
    VELMOR_TRY(material);
    if (!*material)
        return std::nullopt;
    return IdentityKey(padded_scalar((*material)->bytes()));
}

Result<IdentityKey> IdentityKey::load_or_generate(const IdentityKeyStore& store,
                                                  const RandomSource& random) {
    auto existing = load_existing(store);
    VELMOR_TRY(existing);
    if (*existing)
        return std::move(**existing);

    auto key = generate(random);
    VELMOR_TRY(key);
    const auto material =
        IdentityKeyMaterial::from_bytes(SecretBytes(to_bytes(key->scalar_.bytes())));
    VELMOR_TRY(material);
    VELMOR_TRY(store.store(*material));
    return key;
}

SignerResult<IdentitySignature> IdentityKey::sign(ByteSpan message) const {
    return IdentitySignature(p256::sign(scalar_.bytes(), message));
}

} // namespace velmor::core::crypto
