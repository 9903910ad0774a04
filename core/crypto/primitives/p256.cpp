#include "crypto/primitives/p256.h"

#include "crypto/primitives/digest.h"
#include "crypto/primitives/openssl.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>

namespace velmor::core::crypto::p256 {
namespace {

using OwnedNumber = Owned<BIGNUM, BN_clear_free>;
using OwnedPoint = Owned<EC_POINT, EC_POINT_free>;

const EC_GROUP* curve() {
    static const EC_GROUP* const group = must(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    return group;
}

OwnedNumber number(Scalar scalar) {
    return OwnedNumber(must(BN_bin2bn(scalar.data(), scalar_size, nullptr)));
}

template <class Encoded>
Encoded encode(const OwnedPoint& point, point_conversion_form_t form) {
    Encoded bytes;
    must(EC_POINT_point2oct(curve(), point.get(), form, bytes.data(), bytes.size(), nullptr) ==
         bytes.size());
    return bytes;
}

OwnedKey verifying_key(UncompressedPoint point) {
    char curve_name[] = SN_X9_62_prime256v1;
    OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, curve_name, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end(),
    };
    const OwnedKeyContext context(must(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)));
    EVP_PKEY* key = nullptr;
    must(EVP_PKEY_fromdata_init(context.get()) == 1);
    must(EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters) == 1);
    return OwnedKey(key);
}

Bytes to_der(const Signature& signature) {
    const Owned<ECDSA_SIG, ECDSA_SIG_free> pair(must(ECDSA_SIG_new()));
    OwnedNumber r = number(std::span(signature).first<scalar_size>());
    OwnedNumber s = number(std::span(signature).last<scalar_size>());
    must(ECDSA_SIG_set0(pair.get(), r.release(), s.release()));
    Bytes der(static_cast<std::size_t>(i2d_ECDSA_SIG(pair.get(), nullptr)));
    std::uint8_t* cursor = der.data();
    must(i2d_ECDSA_SIG(pair.get(), &cursor) > 0);
    return der;
}

} // namespace

bool is_valid_scalar(Scalar scalar) {
    ByteArray<scalar_size> order;
    must(BN_bn2binpad(EC_GROUP_get0_order(curve()), order.data(), scalar_size) > 0);
    // Subtracting the order borrows exactly when the scalar is below it.
    unsigned borrow = 0;
    for (std::size_t i = scalar_size; i-- > 0;)
        borrow = (scalar[i] - borrow - order[i]) >> 8 & 1;
    return !is_all_zero(scalar) && borrow == 1;
}

CompressedPoint public_point(Scalar private_key) {
    const OwnedNumber scalar = number(private_key);
    BN_set_flags(scalar.get(), BN_FLG_CONSTTIME);
    const OwnedPoint point(must(EC_POINT_new(curve())));
    must(EC_POINT_mul(curve(), point.get(), scalar.get(), nullptr, nullptr, nullptr));
    return encode<CompressedPoint>(point, POINT_CONVERSION_COMPRESSED);
}

std::optional<UncompressedPoint> decompress(const CompressedPoint& point) {
    const OwnedPoint parsed(must(EC_POINT_new(curve())));
    if (!succeeded(EC_POINT_oct2point(curve(), parsed.get(), point.data(), point.size(), nullptr)))
        return std::nullopt;
    return encode<UncompressedPoint>(parsed, POINT_CONVERSION_UNCOMPRESSED);
}

bool verify(const UncompressedPoint& public_key, ByteSpan message, const Signature& signature) {
    const OwnedKey key = verifying_key(public_key);
    const OwnedKeyContext context(must(EVP_PKEY_CTX_new(key.get(), nullptr)));
    must(EVP_PKEY_verify_init(context.get()) == 1);
    const Bytes der = to_der(signature);
    const Digest digest = sha256({message});
    return succeeded(
        EVP_PKEY_verify(context.get(), der.data(), der.size(), digest.data(), digest.size()));
}

} // namespace velmor::core::crypto::p256
