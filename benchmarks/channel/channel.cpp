// What the channel adds to its cipher: 64 KiB File records, sent, drained, received and taken.

#include "core/channel/fixtures/ends.h"
#include "harness/figures.h"

#include <openssl/evp.h>

#include <cstdlib>

using namespace velmor;
using namespace velmor::core;

namespace {

constexpr int record_size = 64 * 1024;
constexpr int tag_size = 16;

void through_channel(benchmark::State& state) {
    auto ends = channel::Ends::established();
    Bytes payload(record_size, 0xFF);
    for (auto _ : state) {
        if (!ends.device.send(channel::RecordChannel::File, std::move(payload)) ||
            !ends.host.receive_bytes(ends.device.next_outbound().value().value()))
            std::abort();
        payload = std::get<channel::event::Record>(ends.host.next_event().value()).payload;
    }
}

void through_cipher(benchmark::State& state) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_CIPHER_CTX* const cipher = context.get();
    const std::uint8_t key[32] = {};
    const std::uint8_t nonce[12] = {};
    EVP_EncryptInit_ex2(cipher, EVP_chacha20_poly1305(), key, nullptr, nullptr);
    Bytes plain(record_size, 0xFF);
    Bytes sealed(record_size);
    std::uint8_t tag[tag_size];
    int written = 0;
    for (auto _ : state) {
        EVP_EncryptInit_ex2(cipher, nullptr, nullptr, nonce, nullptr);
        EVP_EncryptUpdate(cipher, sealed.data(), &written, plain.data(), record_size);
        EVP_EncryptFinal_ex(cipher, tag, &written);
        EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_GET_TAG, tag_size, tag);
        EVP_DecryptInit_ex2(cipher, nullptr, nullptr, nonce, nullptr);
        EVP_DecryptUpdate(cipher, plain.data(), &written, sealed.data(), record_size);
        EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_SET_TAG, tag_size, tag);
        if (EVP_DecryptFinal_ex(cipher, tag, &written) != 1)
            std::abort();
    }
}

} // namespace

int main() {
    const auto times = bench::medians({{"channel", through_channel}, {"cipher", through_cipher}});
    bench::reportAtLeast("channel_bulk_of_cipher", times.at("cipher") / times.at("channel"), 0.6);
}
