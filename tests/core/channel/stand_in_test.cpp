// The exported device against the stand-in host, which shares no code with it.

#include "channel/envelope.h"
#include "ffi/device_channel.h"
#include "ffi/notification.h"
#include "ffi/pairing.h"
#include "peer/StandIn.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

using testing::StandIn;
using Event = DeviceChannelEvent;

class AgainstStandIn : public ::testing::Test {
protected:
    void connect(DeviceChannel::Created created, bool host_asks_for_name = true) {
        device = created.value();
        pipe = host.call("open_pipe", {{"accepts_device_info", host_asks_for_name}});
        pump();
    }

    void pump() {
        for (Bytes reply = host.exchange(pipe);;) {
            for (const std::uint8_t byte : reply)
                ASSERT_TRUE(device->receive_bytes({&byte, 1}));
            const auto frame = device->next_outbound().value();
            if (!frame)
                return;
            reply = host.exchange(pipe, *frame);
        }
    }

    void compare_words_and_confirm() {
        const auto words = host.call("connection", {{"connection", pipe}})["words"];
        EXPECT_EQ(device->next_event(),
                  Event(Event::PairingSas{words.get<std::vector<std::string>>()}));
        EXPECT_FALSE(device->credential());
        host.call("confirm_pairing");
        ASSERT_TRUE(device->confirm_pairing(true));
        pump();
    }

    void exchange_on_every_lane() {
        ASSERT_EQ(device->next_event(), Event(Event::Established{}));
        int index = 0;
        for (const char* name : {"control", "keyframe", "patch", "file"}) {
            const auto lane = static_cast<RecordChannel>(index++);
            const bool control = lane == RecordChannel::Control;
            const Bytes up =
                control ? channel::encode_envelope(wire::ClientPresence{true}) : Bytes(900, 0xFF);
            const Bytes down = control ? channel::encode_envelope(wire::Ack{7}) : Bytes(700, 0xFE);
            ASSERT_TRUE(device->send(lane, up));
            host.call("send_record",
                      {{"connection", pipe}, {"lane", name}, {"payload", StandIn::hex(down)}});
            pump();
            EXPECT_EQ(device->next_event(), Event(Event::Record{lane, down}));
            const auto records = host.call("take_records", {{"connection", pipe}});
            ASSERT_EQ(records.size(), 1U);
            EXPECT_EQ(records[0]["lane"], name);
            EXPECT_EQ(StandIn::bytes(records[0]["payload"]), up);
        }
    }

    StandIn host;
    testing::TemporaryFolder folder;
    std::shared_ptr<DeviceIdentity> identity =
        *DeviceIdentity::load_or_generate(folder.path("key"));
    Bytes id = *generate_device_id();
    std::shared_ptr<DeviceChannel> device;
    int pipe = 0;
};

TEST_F(AgainstStandIn, PairsByQrAndReconnects) {
    const std::string text = host.call("invite")["qr_payload"];
    EXPECT_EQ(
        DeviceChannel::pair_with_qr_payload(identity, text, Bytes(15), UINT64_MAX, "").error(),
        FfiError::InvalidInput);
    EXPECT_EQ(parse_pairing_payload(text, UINT64_MAX).error(), FfiError::PairingPayloadExpired);
    connect(DeviceChannel::pair_with_qr_payload(identity, text, id, 0, "Phone"));
    compare_words_and_confirm();
    exchange_on_every_lane();

    const Bytes host_key = device->credential().value().host_identity_public_key;
    EXPECT_EQ(identity_fingerprint(host_key), parse_pairing_payload(text, 0)->host_fingerprint);
    connect(DeviceChannel::reconnect(identity, host_key, id, "Phone"));
    exchange_on_every_lane();
    host.call("drop", {{"connection", pipe}, {"close_frame", true}});
    pump();
    EXPECT_EQ(device->next_event(), Event(Event::Closed{}));
    EXPECT_FALSE(device->credential());
}

TEST_F(AgainstStandIn, NamesTheDeviceOnlyToAHostThatAsks) {
    for (const bool asks : {true, false}) {
        const std::string text = host.call("invite")["qr_payload"];
        connect(DeviceChannel::pair_with_qr_payload(identity, text, id, 0, " My\tphone "), asks);
        compare_words_and_confirm();
        ASSERT_EQ(device->next_event(), Event(Event::Established{}));
        EXPECT_EQ(host.call("connection", {{"connection", pipe}})["device_name"],
                  asks ? "My phone" : "");
        ASSERT_TRUE(device->send(RecordChannel::Control,
                                 channel::encode_envelope(wire::ClientPresence{true})));
        const Bytes first = device->next_outbound().value().value();
        // The last byte of the sequence: the name took 0 where it was sent.
        EXPECT_EQ(first[15], asks ? 1 : 0);
        host.exchange(pipe, first);
        EXPECT_EQ(host.call("take_records", {{"connection", pipe}}).size(), 1U);
    }
}

TEST_F(AgainstStandIn, PairsByManualCode) {
    const std::string code = host.call("invite")["manual_code"];
    connect(DeviceChannel::pair_with_manual_code(identity, code, id, 0));
    compare_words_and_confirm();
    exchange_on_every_lane();
}

TEST_F(AgainstStandIn, OpensAPushOnlyWithItsOwnMetadata) {
    const auto keys = *generate_notification_display_keypair();
    NotificationDisplayMetadata metadata{"host-one", "event-one", "needs_you", 1,
                                         2,          "thread-1",  "collapse"};
    const auto push = host.call("seal_push", {{"display", R"(["p","w","k","s","e"])"},
                                              {"display_key", StandIn::hex(keys.public_key)},
                                              {"metadata",
                                               {{"host_id", metadata.host_id},
                                                {"event_id", metadata.event_id},
                                                {"created_at_unix_seconds", 1},
                                                {"expires_at_unix_seconds", 2},
                                                {"thread_id", metadata.thread_id},
                                                {"collapse_id", metadata.collapse_id}}}});
    const auto open = [&] {
        return decrypt_notification_display(keys.private_key, metadata,
                                            StandIn::bytes(push["ephemeral_public_key"]),
                                            StandIn::bytes(push["sealed_context"]));
    };
    EXPECT_EQ(open(), (NotificationDisplayContext{"p", "w", "k", "s", "e"}));
    ++metadata.expires_at_unix_seconds;
    EXPECT_EQ(open().error(), FfiError::NotificationDisplay);
}

} // namespace
} // namespace velmor::core::ffi
