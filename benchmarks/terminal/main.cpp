// What the phone adds to the cipher for terminal output: 64 KiB outputs of a live attachment, from
// the sealed bytes through the device channel, the bindings, the session client, the terminal guard
// and the view model to the surface, against OpenSSL opening records of the same size. The outputs
// are text as a build prints it, on the lane of terminal patches, which compresses them before
// sealing: the cipher opens the compressed record, and the phone then handles all 64 KiB.

#include "core/channel/fixtures/ends.h"
#include "harness/figures.h"
#include "harness/idle_scheduler.h"

#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Terminal/TerminalViewModel.h"
#include "VelmorPlatform/Log.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace velmor;
namespace channel = velmor::core::channel;
namespace crypto = velmor::core::crypto;

namespace {

constexpr std::size_t outputSize = 64 * 1024;
constexpr std::size_t tagSize = 16;
constexpr std::uint64_t transportId = 1;
constexpr std::uint64_t epoch = 1;
constexpr const char* paneId = "pane";
/// Outputs are sealed ahead in batches of this many, outside the timing.
constexpr std::size_t batch = 64;

void check(bool holds) {
    if (!holds)
        std::abort();
}

/// Deterministic output as a build prints it: coloured status words, paths and counts, none of
/// whose lines repeat.
Bytes terminalOutput(std::uint32_t seed) {
    static constexpr std::string_view words[] = {"Compiling", "Checking", "Linking",
                                                 "Testing",   "Finished", "Running"};
    static constexpr std::string_view colours[] = {"\x1b[1;32m", "\x1b[1;36m", "\x1b[33m",
                                                   "\x1b[1;35m"};
    std::uint32_t state = seed * 2'654'435'761U + 1;
    const auto next = [&] { return state = state * 1'664'525U + 1'013'904'223U; };
    std::string text;
    while (text.size() < outputSize) {
        const std::uint32_t a = next();
        const std::uint32_t b = next();
        text += colours[a % 4];
        text += words[(a >> 8) % 6];
        text += "\x1b[0m velmor-";
        text += std::to_string(b % 9973);
        text += " v0.";
        text += std::to_string((a >> 16) % 40);
        text += ".";
        text += std::to_string(b >> 24);
        text += " (/home/ann/src/velmor/crates/";
        text += std::to_string(b % 257);
        text += ") in ";
        text += std::to_string((b >> 8) % 100'000);
        text += "ms\r\n";
    }
    text.resize(outputSize);
    return Bytes(text.begin(), text.end());
}

/// A phone with one terminal pane attached live to a host across a real device channel. The host
/// is the core's own end of the channel with a few lines of session protocol.
class Attachment {
public:
    explicit Attachment(channel::RecordChannel lane)
        : lane_(lane), folder_(makeFolder()),
          identity_(DeviceIdentity::loadOrGenerate((folder_ / "device-identity").string())),
          device_(DeviceChannel::reconnect(identity_, hostKeyBytes(), deviceIdBytes(), "")),
          host_(channel::new_reconnect_host(channel::host_key(), channel::seeded_random(4))) {
        // The session begins once the channel is established, as on a transport that won.
        pump();
        check(device_.credential().has_value());
        client_ = std::make_shared<SessionClient>(
            deviceId().to_string(), "1.0.0", std::make_unique<ClientTerminalAttachment>(),
            [this](ByteSpan frame, FrameDelivery) {
                device_.send(RecordChannel::control, frame);
                return true;
            },
            [] { std::abort(); });
        client_->setForeground(true);
        client_->connect();
        pump();
        check(holds<SessionClient::State::Connected>(client_->state()));

        model_ = std::make_unique<TerminalViewModel>(scheduler_, paneId, epoch, functions(),
                                                     std::chrono::seconds(5));
        model_->onOutput = [this](ByteSpan bytes, bool, TerminalGeometry) {
            shown_ += bytes.size();
        };
        check(model_->subscribe(24, 80));
        pump();
        check(model_->didReceiveFirstFull.value());
        shown_ = 0;
    }

    ~Attachment() {
        model_.reset();
        client_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    /// The sealed records of the next outputs, in order.
    std::vector<Bytes> sealOutputs(std::size_t count) {
        std::vector<Bytes> sealed;
        for (std::size_t index = 0; index < count; ++index) {
            const TerminalOutput output{.paneId = paneId,
                                        .epoch = epoch,
                                        .attachmentId = attachmentId_,
                                        .sequence = ++outputSequence_,
                                        .rows = 24,
                                        .cols = 80,
                                        .full = false,
                                        .bytes = content_[outputSequence_ % content_.size()]};
            check(host_.send(lane_, encodeFrame({hostSeq_++, output})).has_value());
            sealed.push_back(*host_.next_outbound().value());
        }
        return sealed;
    }

    /// One sealed record, as a transport hands it over.
    void receive(ByteSpan sealed) {
        device_.receiveBytes(sealed);
        auto event = device_.nextEvent();
        route(std::get<DeviceChannelEvent::Record>(*event).payload);
    }

    std::uint64_t shown() const { return shown_; }

private:
    static std::filesystem::path makeFolder() {
        std::string path =
            (std::filesystem::temp_directory_path() / "velmor-bench-XXXXXX").string();
        check(mkdtemp(path.data()) != nullptr);
        return path;
    }

    static crypto::DeviceId deviceId() { return channel::sample_device_id; }
    static Bytes deviceIdBytes() {
        const crypto::DeviceId id = deviceId();
        return Bytes(id.bytes.begin(), id.bytes.end());
    }
    static Bytes hostKeyBytes() {
        const auto key = *channel::host_signer()->public_key();
        return Bytes(key.bytes().begin(), key.bytes().end());
    }

    TerminalViewModel::Functions functions() {
        TerminalViewModel::Functions f;
        f.beginAttachment = [this](std::uint32_t rows, std::uint32_t cols) {
            return client_->beginTerminal(paneId, epoch, rows, cols);
        };
        f.acceptFrame = [this](const WireFrame& frame) {
            return client_->acceptTerminalFrame(frame);
        };
        f.sendInput = [this](const TerminalAttachmentRoute& route, ByteSpan bytes) {
            return client_->sendTerminalInput(route, bytes);
        };
        f.sendResize = [this](const TerminalAttachmentRoute& route, std::uint32_t rows,
                              std::uint32_t cols) {
            return client_->sendTerminalResize(route, rows, cols);
        };
        f.sendScroll = [this](const TerminalAttachmentRoute& route, std::int32_t lines) {
            return client_->sendTerminalScroll(route, lines);
        };
        f.endAttachment = [this](const TerminalAttachmentRoute& route) {
            client_->endTerminal(route);
        };
        f.failAttachment = [this](const TerminalAttachmentRoute& route) {
            client_->failTerminal(route);
        };
        f.sendHistory = [this](const TerminalAttachmentRoute& route) {
            return client_->sendTerminalHistory(route);
        };
        f.cancelHistory = [this](const TerminalAttachmentRoute& route, std::uint64_t sequence) {
            client_->cancelTerminalHistory(route, sequence);
        };
        f.now = [] { return Date{}; };
        return f;
    }

    /// What the host link does with a record: the session client admits it, and the frame goes
    /// to the view models.
    void route(const Bytes& record) {
        if (!client_)
            return;
        if (const std::optional<WireFrame> frame = client_->receive(record, transportId))
            model_->receive(*frame);
    }

    /// Carries frames both ways, and lets the host answer, until nothing moves.
    void pump() {
        for (bool moved = true; moved;) {
            moved = false;
            while (auto frame = device_.nextOutbound()) {
                check(host_.receive_bytes(*frame).has_value());
                moved = true;
            }
            if (host_.state() == channel::ChannelState::AwaitingAuthorization)
                check(host_
                          .authorize_reconnect(
                              {channel::ReconnectDecision::Paired{deviceId(), devicePublicKey()}})
                          .has_value());
            while (auto event = host_.next_event()) {
                if (const auto* record = std::get_if<channel::event::Record>(&*event))
                    answer(decodeFrame(record->payload));
            }
            while (auto frame = host_.next_outbound().value()) {
                device_.receiveBytes(*frame);
                moved = true;
            }
            while (auto event = device_.nextEvent()) {
                if (const auto* record = std::get_if<DeviceChannelEvent::Record>(&*event))
                    route(record->payload);
            }
        }
    }

    crypto::IdentityPublicKey devicePublicKey() const {
        return *crypto::IdentityPublicKey::from_bytes(identity_.publicKey());
    }

    void reply(FrameBody body) {
        check(
            host_.send(channel::RecordChannel::Control, encodeFrame({hostSeq_++, std::move(body)}))
                .has_value());
    }

    void answer(const WireFrame& frame) {
        if (holds<Hello>(frame.body)) {
            reply(HelloAck{.version = SessionClient::protocolVersion,
                           .host = Host{.peer = Peer{.verifiedHostname = "studio.local"}},
                           .terminalHistorySupported = true,
                           .daemonVersion = "1.0.0",
                           .supportedProtocolMin = SessionClient::protocolVersion,
                           .supportedProtocolMax = SessionClient::protocolVersion});
        } else if (holds<SessionOpen>(frame.body)) {
            reply(SessionReady{Bytes(32, 7), 1, false});
        } else if (const auto* subscribe = std::get_if<Subscribe>(&frame.body)) {
            attachmentId_ = subscribe->attachmentId;
            reply(TerminalAttached{frame.seq, paneId, epoch, attachmentId_});
            reply(TerminalOutput{.paneId = paneId,
                                 .epoch = epoch,
                                 .attachmentId = attachmentId_,
                                 .sequence = ++outputSequence_,
                                 .rows = 24,
                                 .cols = 80,
                                 .full = true,
                                 .bytes = Bytes{'$', ' '}});
        }
    }

    const channel::RecordChannel lane_;
    const std::filesystem::path folder_;
    const std::vector<Bytes> content_{terminalOutput(1), terminalOutput(2), terminalOutput(3)};
    DeviceIdentity identity_;
    DeviceChannel device_;
    channel::SessionChannel host_;
    bench::IdleScheduler scheduler_;
    std::shared_ptr<SessionClient> client_;
    std::unique_ptr<TerminalViewModel> model_;
    std::uint64_t hostSeq_ = 1;
    std::uint64_t attachmentId_ = 0;
    std::uint64_t outputSequence_ = 0;
    std::uint64_t shown_ = 0;
};

bench::Case throughThePhone(channel::RecordChannel lane) {
    return [lane](benchmark::State& state) {
        Attachment attachment(lane);
        std::vector<Bytes> sealed = attachment.sealOutputs(batch);
        std::size_t next = 0;
        for (auto _ : state) {
            if (next == sealed.size()) {
                state.PauseTiming();
                sealed = attachment.sealOutputs(batch);
                next = 0;
                state.ResumeTiming();
            }
            attachment.receive(sealed[next++]);
        }
        if (attachment.shown() != state.iterations() * outputSize)
            state.SkipWithError("an output did not reach the surface");
    };
}

/// The size of what a record of that lane seals: the compressed output on the terminal lanes.
std::size_t sealedSize(channel::RecordChannel lane) {
    Attachment attachment(lane);
    return attachment.sealOutputs(1).front().size() - channel::frame::length_size -
           channel::frame::record_header_size - tagSize;
}

bench::Case throughTheCipher(std::size_t size) {
    return [size](benchmark::State& state) {
        const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
            EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        EVP_CIPHER_CTX* const cipher = context.get();
        const std::uint8_t key[32] = {1};
        const std::uint8_t nonce[12] = {2};
        const std::uint8_t associated[16] = {3};
        const Bytes plain = terminalOutput(1);
        Bytes sealed(size);
        Bytes opened(size);
        std::uint8_t tag[tagSize];
        int written = 0;
        EVP_EncryptInit_ex2(cipher, EVP_chacha20_poly1305(), key, nonce, nullptr);
        EVP_EncryptUpdate(cipher, nullptr, &written, associated, sizeof associated);
        EVP_EncryptUpdate(cipher, sealed.data(), &written, plain.data(), static_cast<int>(size));
        EVP_EncryptFinal_ex(cipher, tag, &written);
        EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_GET_TAG, tagSize, tag);
        for (auto _ : state) {
            EVP_DecryptInit_ex2(cipher, nullptr, key, nonce, nullptr);
            EVP_DecryptUpdate(cipher, nullptr, &written, associated, sizeof associated);
            EVP_DecryptUpdate(cipher, opened.data(), &written, sealed.data(),
                              static_cast<int>(size));
            EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_AEAD_SET_TAG, tagSize, tag);
            if (EVP_DecryptFinal_ex(cipher, tag, &written) != 1)
                std::abort();
        }
    };
}

} // namespace

int main() {
    // Each attachment logs the milestones of its start, which are not what is measured.
    setLogSink([](const LogEntry&) {});
    const auto lane = channel::RecordChannel::Patch;
    const auto times = bench::medians(
        {{"phone", throughThePhone(lane)}, {"cipher", throughTheCipher(sealedSize(lane))}});
    bench::reportAtLeast("terminal_path_of_cipher", times.at("cipher") / times.at("phone"), 0.2);
}
