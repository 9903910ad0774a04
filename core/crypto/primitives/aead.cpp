#include "crypto/primitives/aead.h"

#include "crypto/primitives/openssl.h"

namespace velmor::core::crypto {

void Aead::Free::operator()(EVP_CIPHER_CTX* context) const {
    EVP_CIPHER_CTX_free(context);
}

Aead::Aead(const Key& key) : context_(must(EVP_CIPHER_CTX_new())) {
    must(EVP_EncryptInit_ex2(context_.get(), EVP_chacha20_poly1305(), key.bytes().data(), nullptr,
                             nullptr));
}

Result<> Aead::seal(const Nonce& nonce, ByteSpan associated_data, ByteSpan plaintext, Bytes& out) {
    const std::size_t start = out.size();
    out.resize(start + plaintext.size() + tag_size);
    std::uint8_t* const ciphertext = out.data() + start;
    if (transform(Direction::Seal, nonce, associated_data, plaintext, ciphertext) && finish() &&
        succeeded(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_GET_TAG, tag_size,
                                      ciphertext + plaintext.size())))
        return {};
    out.resize(start);
    return fail(VelmorError::SessionEncryptionFailed);
}

Result<Bytes> Aead::open(const Nonce& nonce, ByteSpan associated_data, ByteSpan sealed) {
    if (sealed.size() < tag_size)
        return fail(VelmorError::SessionAuthenticationFailed);
    const ByteSpan ciphertext = sealed.first(sealed.size() - tag_size);
    auto* const tag = const_cast<std::uint8_t*>(sealed.last(tag_size).data());
    Bytes plaintext(ciphertext.size());
    if (transform(Direction::Open, nonce, associated_data, ciphertext, plaintext.data()) &&
        succeeded(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_AEAD_SET_TAG, tag_size, tag)) &&
        finish())
        return plaintext;
    wipe(plaintext);
    return fail(VelmorError::SessionAuthenticationFailed);
}

bool Aead::transform(Direction direction, const Nonce& nonce, ByteSpan associated_data, ByteSpan in,
                     std::uint8_t* out) {
    // OpenSSL takes a call without input for the end of the message.
    const auto update = [&](std::uint8_t* to, ByteSpan from) {
        int written = 0;
        return from.empty() ||
               (std::in_range<int>(from.size()) &&
                succeeded(EVP_CipherUpdate(context_.get(), to, &written, from.data(),
                                           static_cast<int>(from.size()))));
    };
    return succeeded(EVP_CipherInit_ex2(context_.get(), nullptr, nullptr, nonce.data(),
                                        direction == Direction::Seal, nullptr)) &&
           update(nullptr, associated_data) && update(out, in);
}

bool Aead::finish() {
    // A stream cipher holds nothing back, so nothing is written here.
    std::uint8_t rest = 0;
    int written = 0;
    return succeeded(EVP_CipherFinal_ex(context_.get(), &rest, &written));
}

} // namespace velmor::core::crypto
