#include "channel/envelope.h"
#include "channel/scheduler.h"
#include "core/channel/fixtures/ends.h"
#include "ffi/pairing.h"
#include "refusal.h"

#include <gtest/gtest.h>

namespace velmor::core::channel {
namespace {

using enum VelmorError::Kind;
using enum RecordChannel;
using Events = std::vector<ChannelEvent>;
using namespace std::string_view_literals;

const Bytes opaque{0xFF, 0xFF, 1};

Bytes sealed(SessionChannel& sender, RecordChannel lane = File) {
    EXPECT_TRUE(sender.send(lane, opaque));
    return sender.next_outbound().value().value();
}

void expect_closed(SessionChannel& channel) {
    EXPECT_EQ(take_events(channel), Events{event::Closed{}});
    EXPECT_EQ(channel.next_outbound().value(), std::nullopt);
    EXPECT_EQ(refusal(channel.receive_bytes({})), ChannelClosed);
}

/// The body of a handshake frame, or nothing for any other frame.
std::optional<wire::frame::Body> handshake_body(const Bytes& frame) {
    if (frame.size() < 6 || frame[5] != 1)
        return std::nullopt;
    return decode_body(ByteSpan(frame).subspan(6));
}

/// What the two ends said in the clear while they agreed on keys.
struct Overheard {
    wire::HandshakeInit init;
    wire::HandshakeResponse response;

    Ends::Tap tap() {
        return [this](Bytes& frame) {
            const auto body = handshake_body(frame);
            if (const auto* seen = body ? std::get_if<wire::HandshakeInit>(&*body) : nullptr)
                init = *seen;
            if (const auto* seen = body ? std::get_if<wire::HandshakeResponse>(&*body) : nullptr)
                response = *seen;
        };
    }
};

/// The device's key, which signs `signatures` times and then fails.
class FailingSigner final : public crypto::IdentitySigner {
public:
    explicit FailingSigner(int signatures, bool key_fails = false)
        : signatures_(signatures), key_fails_(key_fails) {}

    crypto::SignerResult<crypto::IdentityPublicKey> public_key() const override {
        if (key_fails_)
            return std::unexpected(SignerError::KeyNotFound);
        return device_signer()->public_key();
    }
    crypto::SignerResult<crypto::IdentitySignature> sign(ByteSpan message) const override {
        if (signed_++ == signatures_)
            return std::unexpected(SignerError::UserCancelled);
        return device_signer()->sign(message);
    }

private:
    int signatures_;
    bool key_fails_;
    mutable int signed_ = 0;
};

Result<Ends> ends_with_signer(Road road, int signatures, bool key_fails = false) {
    const auto signer = std::make_shared<FailingSigner>(signatures, key_fails);
    auto credentials = invitation().into_session_credentials();
    auto device = road == Road::Reconnect
                      ? new_reconnect_client_with_signer(signer, *host_signer()->public_key(),
                                                         sample_device_id, {})
                      : new_pairing_client_for_device_with_signer(
                            signer, *host_signer()->public_key(), credentials.pairing_id,
                            std::move(credentials.one_time_secret), sample_device_id, {});
    VELMOR_TRY(device);
    Ends ends = Ends::start(road);
    ends.device = std::move(*device);
    return ends;
}

TEST(Handshake, EveryRoadEndsEstablishedWithTheSameWords) {
    for (const Road road : {Road::Qr, Road::ManualCode, Road::Reconnect}) {
        Ends ends = Ends::start(road);
        ends.shake_hands();
        const Events events = take_events(ends.device);
        ASSERT_EQ(events.size(), road == Road::Reconnect ? 1U : 2U);
        EXPECT_EQ(events.back(), ChannelEvent(event::Established{}));
        EXPECT_EQ(take_events(ends.host), events);
        EXPECT_EQ(ends.host.peer_device_name().value_or(""),
                  road == Road::ManualCode ? "" : "Ann's phone");
    }
}

TEST(Handshake, ASecondYesDoesNothingAndANoCloses) {
    Ends ends = Ends::established(Road::Qr);
    EXPECT_TRUE(ends.device.confirm_pairing(true));
    EXPECT_EQ(ends.device.next_outbound().value(), std::nullopt);
    EXPECT_EQ(take_events(ends.device), Events{});

    Ends refused = Ends::start(Road::Qr);
    refused.pump();
    EXPECT_EQ(refusal(refused.device.send(File, opaque)), NotEstablished);
    EXPECT_EQ(refusal(refused.device.confirm_pairing(false)), PairingRejected);
    expect_closed(refused.device);
    EXPECT_EQ(refusal(Ends::start(Road::Qr).device.confirm_pairing(true)),
              UnexpectedHandshakeMessage);
    EXPECT_EQ(refusal(Ends::established().device.confirm_pairing(true)),
              UnexpectedHandshakeMessage);
}

TEST(Handshake, RefusesWhatDoesNotBelongInIt) {
    const auto offer = [](wire::PairingOffer body) { return *handshake_frame(std::move(body)); };
    const std::tuple<Road, Bytes, VelmorError::Kind> cases[] = {
        {Road::Qr, encode_pairing_rejection(), PairingProofFailed},
        {Road::Reconnect, encode_pairing_rejection(), UnexpectedHandshakeMessage},
        {Road::Qr, offer({.expires_at_unix_ms = 1}), UnexpectedHandshakeMessage},
        {Road::ManualCode, offer({.expires_at_unix_ms = 0}), PairingPayloadExpired},
        {Road::ManualCode, offer({.expires_at_unix_ms = 1}), InvalidIdentityPublicKey},
        {Road::ManualCode, offer({.one_time_secret = {1}}), UnexpectedHandshakeMessage},
        {Road::Qr, {0, 1, 0, 1}, FrameTooLarge},
        {Road::Qr, {0, 0, 0, 0}, MalformedFrame},
        {Road::Qr, {0, 0, 0, 1, 3}, ChannelProtocolMismatch},
    };
    for (const auto& [road, frame, expected] : cases) {
        Ends ends = Ends::start(road);
        EXPECT_EQ(refusal(ends.device.receive_bytes(frame)), expected);
        expect_closed(ends.device);
    }
}

TEST(Handshake, AHostAnswersOnlyItsSecretAndItsPairedKeys) {
    auto credentials = invitation().into_session_credentials();
    credentials.one_time_secret = *crypto::OneTimeSecret::generate();
    EXPECT_EQ(refusal(new_pairing_host(host_key(), std::move(credentials))
                          .receive_bytes(**Ends::start(Road::Qr).device.next_outbound())),
              PairingProofFailed);

    using Decision = ReconnectDecision;
    const std::pair<Decision, VelmorError::Kind> cases[] = {
        {{Decision::NotPaired{}}, ReconnectNotPaired},
        {{Decision::Revoked{}}, DeviceRevoked},
        {{Decision::Paired{{}, *device_signer()->public_key()}}, PeerIdentityMismatch},
        {{Decision::Paired{sample_device_id, *host_signer()->public_key()}}, PeerIdentityMismatch},
    };
    for (const auto& [decision, expected] : cases) {
        Ends ends = Ends::start(Road::Reconnect);
        ASSERT_TRUE(ends.host.receive_bytes(**ends.device.next_outbound()));
        EXPECT_EQ(refusal(ends.host.authorize_reconnect(decision)), expected);
        expect_closed(ends.host);
    }
}

TEST(Handshake, AFailingSignerFailsTheStepThatNeedsIt) {
    const auto refused = ends_with_signer(Road::Qr, 0, /*key_fails=*/true);
    EXPECT_EQ(refusal(refused), SignerFailed);
    EXPECT_EQ(to_string(refused.error()),
              "identity signer failed: identity signing key was not found");
    EXPECT_EQ(refused.error().signer, SignerError::KeyNotFound);
    EXPECT_EQ(refusal(ends_with_signer(Road::Reconnect, 0)), SignerFailed);

    // A pairing signs its confirmation when the person says yes, a reconnect on the response.
    Ends pairing = *ends_with_signer(Road::Qr, 1);
    pairing.pump();
    ASSERT_EQ(pairing.device.state(), ChannelState::Confirming);
    const auto declined = pairing.device.confirm_pairing(true);
    EXPECT_EQ(refusal(declined), SignerFailed);
    EXPECT_EQ(declined.error().signer, SignerError::UserCancelled);
    expect_closed(pairing.device);

    Ends reconnect = *ends_with_signer(Road::Reconnect, 1);
    reconnect.pump();
    expect_closed(reconnect.device);
    EXPECT_NE(reconnect.host.state(), ChannelState::Established);
}

TEST(Handshake, AHostsNoMustBeSignedLikeItsYes) {
    Overheard heard;
    Ends::start(Road::Qr).pump(heard.tap());
    crypto::Digest hash;
    std::ranges::copy(heard.response.transcript_hash, hash.begin());
    const auto refusal_signed = [&](const crypto::IdentitySigner& signer, bool said) {
        return crypto::to_bytes(
            signer.sign(confirmation_signature_message(Role::Host, hash, said))->bytes());
    };
    const std::pair<Bytes, VelmorError::Kind> cases[] = {
        {refusal_signed(*host_signer(), false), PairingRejected},
        {refusal_signed(*host_signer(), true), SignatureVerificationFailed},
        {refusal_signed(*device_signer(), false), SignatureVerificationFailed},
        {Bytes(), InvalidIdentitySignature},
    };
    for (const auto& [signature, expected] : cases) {
        Ends ends = Ends::start(Road::Qr);
        ends.pump();
        const Bytes no = *handshake_frame(wire::PairingConfirmation{
            .pairing_id = heard.response.pairing_id,
            .transcript_hash = heard.response.transcript_hash,
            .confirmed = false,
            .transcript_signature = signature,
        });
        EXPECT_EQ(refusal(ends.device.receive_bytes(no)), expected);
        expect_closed(ends.device);
    }
}

TEST(Handshake, ADeviceNamesItselfOnlyToAHostThatAsks) {
    const auto declining = [](Bytes& frame) {
        auto body = handshake_body(frame);
        if (auto* response = body ? std::get_if<wire::HandshakeResponse>(&*body) : nullptr) {
            response->accepts_device_info = false;
            frame = *handshake_frame(std::move(*body));
        }
    };
    for (const Road road : {Road::Qr, Road::Reconnect}) {
        for (const bool declined : {false, true}) {
            Ends ends = Ends::start(road);
            ends.shake_hands(declined ? Ends::Tap(declining) : Ends::Tap());
            ASSERT_EQ(ends.device.state(), ChannelState::Established);
            EXPECT_EQ(ends.host.peer_device_name().has_value(), !declined);
            ASSERT_TRUE(ends.device.send(Control, encode_envelope(wire::ClientPresence{})));
            const Bytes first = **ends.device.next_outbound();
            // The sequence is the last byte of the header: the name took 0 where it was sent.
            EXPECT_EQ(first[15], declined ? 0 : 1);
            EXPECT_TRUE(ends.host.receive_bytes(first));
        }
    }
}

TEST(Handshake, SignsAndHashesFixedLayouts) {
    const crypto::IdentityPublicKey host = *host_signer()->public_key();
    const crypto::IdentityPublicKey device = *device_signer()->public_key();
    const crypto::X25519PublicKey ephemeral{9};
    const crypto::PairingId pairing_id{1};
    const Bytes init =
        client_init_message(HandshakeMode::Pairing, pairing_id, host, device, ephemeral, {});
    EXPECT_EQ(init,
              crypto::concatenate({bytes_of("velmor-channel-client-init-v1\0\1"sv), pairing_id,
                                   host.bytes(), device.bytes(), ephemeral, Bytes{0}}));
    const Bytes introduced = client_init_message(HandshakeMode::Reconnect, pairing_id, host, device,
                                                 ephemeral, sample_device_id);
    ASSERT_EQ(introduced.size(), 162U);
    EXPECT_EQ(introduced[30], 2);
    EXPECT_EQ(introduced[145], 1);
    EXPECT_TRUE(std::ranges::equal(ByteSpan(introduced).last(16), sample_device_id.bytes));

    const crypto::Digest hash{0xAB};
    EXPECT_EQ(response_signature_message(hash),
              crypto::concatenate({bytes_of("velmor-channel-handshake-response-v1\0"sv), hash}));
    EXPECT_EQ(
        confirmation_signature_message(Role::Device, hash, true),
        crypto::concatenate({bytes_of("velmor-channel-handshake-confirmation-v1\0\2\1"sv), hash}));
    EXPECT_EQ(confirmation_signature_message(Role::Host, hash, false)[41], 1);
}

TEST(Handshake, TheWordsOfAnExchangeCanBeWorkedOutFromWhatWasSent) {
    Overheard heard;
    Ends ends = Ends::start(Road::Qr);
    ends.pump(heard.tap());
    const auto event = std::get<event::PairingSas>(take_events(ends.device).at(0));
    const Bytes host = crypto::to_bytes(host_signer()->public_key()->bytes());
    const Bytes device = heard.init.identity_public_key;
    const Bytes host_ephemeral = heard.response.ephemeral_public_key;
    const Bytes device_ephemeral = heard.init.ephemeral_public_key;
    const Bytes pairing_id = heard.init.pairing_id;
    const auto words =
        ffi::pairing_sas_words(host, device, host_ephemeral, device_ephemeral, pairing_id);
    EXPECT_TRUE(std::ranges::equal(words.value(), event.sas.words));
    EXPECT_EQ(ffi::pairing_sas_words(device, host, host_ephemeral, device_ephemeral, pairing_id)
                  .value()
                  .size(),
              4U);
    EXPECT_NE(ffi::pairing_sas_words(device, host, host_ephemeral, device_ephemeral, pairing_id),
              words);

    Bytes off_curve(33, 0xFF);
    off_curve[0] = 0x02;
    const Bytes uncompressed =
        crypto::to_bytes(host_signer()->public_key()->uncompressed_sec1_bytes());
    const Bytes short_key(31, 9);
    const std::array<Bytes, 5> bad{uncompressed, off_curve, short_key, short_key, Bytes(15)};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::array<Bytes, 5> arguments{host, device, host_ephemeral, device_ephemeral, pairing_id};
        arguments[i] = bad[i];
        EXPECT_EQ(ffi::pairing_sas_words(arguments[0], arguments[1], arguments[2], arguments[3],
                                         arguments[4])
                      .error(),
                  FfiError::InvalidInput)
            << i;
    }
}

class FlippedByte : public ::testing::TestWithParam<Road> {};

TEST_P(FlippedByte, NeverLeavesTheEndsWithDifferentKeysOrIdentities) {
    std::size_t total = 0;
    Ends::start(GetParam()).shake_hands([&](Bytes& frame) { total += frame.size(); });
    ASSERT_GT(total, 600U);
    for (std::size_t target = 0; target < total; ++target) {
        Ends ends = Ends::start(GetParam());
        std::size_t passed = 0;
        ends.shake_hands([&](Bytes& frame) {
            if (target >= passed && target < passed + frame.size())
                frame[target - passed] ^= 1;
            passed += frame.size();
        });
        if (ends.device.state() != ChannelState::Established ||
            ends.host.state() != ChannelState::Established)
            continue;
        SCOPED_TRACE(target);
        EXPECT_EQ(ends.device.peer_identity(), *host_signer()->public_key());
        EXPECT_EQ(ends.host.peer_identity(), *device_signer()->public_key());
        EXPECT_TRUE(ends.device.receive_bytes(sealed(ends.host)));
    }
}

INSTANTIATE_TEST_SUITE_P(Handshake, FlippedByte, ::testing::Values(Road::Qr, Road::Reconnect));

TEST(Records, DrainByLaneAndKeepOnlyTheLatestScreen) {
    Ends ends = Ends::established();
    const Bytes control = encode_envelope(wire::ClientPresence{});
    const Bytes largest(max_record_payload, 0xFF);
    for (const auto& [lane, payload] : {std::pair{File, largest},
                                        {Patch, largest},
                                        {Keyframe, opaque},
                                        {Keyframe, Bytes()},
                                        {Control, control}})
        ASSERT_TRUE(ends.device.send(lane, payload));
    ends.pump();
    EXPECT_TRUE(take_events(ends.host) ==
                (Events{event::Record{Control, control}, event::Record{Keyframe, {}},
                        event::Record{Patch, largest}, event::Record{File, largest}}));
}

TEST(Records, OtherLanesJudgeABodyOnlyWhereARuleCouldRefuseIt) {
    Ends ends = Ends::established();
    Bytes output = encode_envelope(wire::TerminalOutput{.pane_id = "a"});
    const Bytes history = encode_envelope(wire::TerminalHistory{});
    // Contents that don't decode make no envelope, and any bytes may travel here.
    Bytes broken = output;
    broken.back() = 0xFF;
    EXPECT_TRUE(ends.host.send(Patch, broken));
    // As in decoding, the last of two bodies is the body.
    output.insert(output.end(), history.begin(), history.end());
    EXPECT_EQ(refusal(ends.host.send(Patch, output)), MalformedFrame);
    EXPECT_TRUE(ends.host.send(File, output));
    EXPECT_EQ(refusal(ends.host.send(File, encode_envelope(wire::HostImage{Bytes(32), {1}}))),
              WireBodyBound);
}

TEST(Records, ARefusedSendLeavesTheChannelOpen) {
    Ends ends = Ends::established();
    const Bytes history = encode_envelope(wire::TerminalHistory{});
    EXPECT_EQ(refusal(ends.device.send(Control, opaque)), MalformedFrame);
    EXPECT_EQ(refusal(ends.device.send(Control, encode_envelope(wire::Ack{}))), MalformedFrame);
    EXPECT_EQ(refusal(ends.device.send(File, history)), MalformedFrame);
    EXPECT_EQ(refusal(ends.host.send(Patch, history)), MalformedFrame);
    EXPECT_EQ(refusal(ends.device.send_tracked(Patch, opaque, 1)), MalformedFrame);
    EXPECT_EQ(refusal(ends.device.send(File, Bytes(max_record_payload + 1))),
              RecordPayloadTooLarge);
    for (std::uint64_t token = 1; token <= 4; ++token)
        ASSERT_TRUE(ends.device.send_tracked(File, opaque, token));
    EXPECT_EQ(refusal(ends.device.send(File, opaque)), FileQueueFull);
    EXPECT_EQ(ends.device.next_outbound_tracked().value()->token, 1U);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(ends.host.send(Control, encode_envelope(wire::Ack{})));
    EXPECT_EQ(refusal(ends.host.send(Control, encode_envelope(wire::Ack{}))), ControlQueueFull);
}

TEST(Records, ABadFrameClosesTheChannelAndYieldsNothing) {
    const auto altered = [](std::size_t at, std::uint8_t mask) {
        return [=](Ends& ends) {
            Bytes frame = sealed(ends.host);
            frame[at] ^= mask;
            return frame;
        };
    };
    const std::pair<std::function<Bytes(Ends&)>, VelmorError::Kind> cases[] = {
        {altered(16, 1), SessionAuthenticationFailed},
        {altered(6, 7), SessionAuthenticationFailed},
        {altered(7, 1), SessionAuthenticationFailed},
        {altered(3, 1), SessionAuthenticationFailed},
        {altered(5, 1), MalformedFrame},
        {altered(0, 1), FrameTooLarge},
        {altered(15, 1), FrameOutOfOrder},
        {[](Ends& ends) {
             const Bytes frame = sealed(ends.host);
             return crypto::concatenate({frame, frame});
         },
         FrameReplay},
        // The device's name took its sequence 0, so the reflection is of sequence 1.
        {[](Ends& ends) {
             return crypto::concatenate({sealed(ends.host), sealed(ends.device)});
         },
         SessionAuthenticationFailed},
        {[](Ends&) { return encode_pairing_rejection(); }, UnexpectedHandshakeMessage},
    };
    for (const auto& [make, expected] : cases) {
        Ends ends = Ends::established();
        EXPECT_EQ(refusal(ends.device.receive_bytes(make(ends))), expected);
        expect_closed(ends.device);
    }
}

TEST(Records, ClosingSendsOneFrameAndDropsTheRest) {
    Ends ends = Ends::established();
    ASSERT_TRUE(ends.device.receive_bytes(sealed(ends.host)));
    ASSERT_TRUE(ends.host.send(File, opaque));
    ASSERT_TRUE(ends.host.close());
    const Bytes farewell = **ends.host.next_outbound();
    EXPECT_EQ(farewell.size(), 32U);
    EXPECT_TRUE(ends.device.receive_bytes(farewell));
    expect_closed(ends.host);
    expect_closed(ends.device);
}

TEST(FrameScheduler, HoldsBulkBack) {
    FrameScheduler scheduler;
    scheduler.push({1, wire::TerminalOutput{}});
    scheduler.push({2, wire::Ack{}});
    scheduler.push({3, wire::FileChunk{}});
    for (const std::uint64_t seq : {2, 1, 3})
        EXPECT_EQ(scheduler.pop().value().seq, seq);
    EXPECT_FALSE(scheduler.pop());
}

} // namespace
} // namespace velmor::core::channel
