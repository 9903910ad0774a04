#include "channel/envelope.h"
#include "channel/scheduler.h"
#include "core/channel/fixtures/ends.h"
#include "refusal.h"

#include <gtest/gtest.h>

namespace velmor::core::channel {
namespace {

using enum VelmorError::Kind;
using enum RecordChannel;
using Events = std::vector<ChannelEvent>;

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
