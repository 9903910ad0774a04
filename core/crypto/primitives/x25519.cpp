#include "crypto/primitives/x25519.h"

#include "crypto/primitives/openssl.h"

namespace velmor::core::crypto {
namespace {

OwnedKey private_key(const Key& secret) {
    return OwnedKey(must(EVP_PKEY_new_raw_private_key(
        EVP_PKEY_X25519, nullptr, secret.bytes().data(), secret.bytes().size())));
}

} // namespace

X25519PublicKey x25519_public_key(const Key& secret) {
    X25519PublicKey key;
    std::size_t size = key.size();
    must(EVP_PKEY_get_raw_public_key(private_key(secret).get(), key.data(), &size));
    return key;
}

std::optional<Key> x25519_shared_secret(const Key& secret, const X25519PublicKey& peer) {
    const OwnedKey own_key = private_key(secret);
    const OwnedKey peer_key(
        must(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size())));
    const OwnedKeyContext context(must(EVP_PKEY_CTX_new(own_key.get(), nullptr)));
    must(EVP_PKEY_derive_init(context.get()) == 1);

    Key shared;
    std::size_t size = shared.bytes().size();
    if (!succeeded(EVP_PKEY_derive_set_peer(context.get(), peer_key.get())) ||
        !succeeded(EVP_PKEY_derive(context.get(), shared.writable().data(), &size)) ||
        is_all_zero(shared.bytes()))
        return std::nullopt;
    return shared;
}

} // namespace velmor::core::crypto
