#include "crypto/notification_display.h"
#include "ffi/display/contexts.h"
#include "refusal.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

using crypto::NotificationDisplayMetadata;
using enum VelmorError::Kind;

const NotificationDisplayMetadata metadata{2, "host-one", "event-id", "done",
                                           1, 2,          "thread-1", "collapse"};
const Bytes private_key(32, 7);
const Bytes public_key = crypto::to_bytes(*crypto::notification_display_public_key(private_key));

TEST(DisplayEnvelope, BindsEveryFieldOfTheMetadataInOneLayout) {
    EXPECT_EQ(text_of(*metadata.associated_data()),
              std::string("velmor-notification-display-v1\0\0\2"
                          "\0\x08"
                          "host-one\0\x08"
                          "event-id\0\x04"
                          "done"
                          "\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\2"
                          "\0\x08"
                          "thread-1\0\x08"
                          "collapse",
                          95));

    using Field = std::string NotificationDisplayMetadata::*;
    const std::tuple<Field, std::size_t, std::size_t> bounds[] = {
        {&NotificationDisplayMetadata::host_id, 8, 128},
        {&NotificationDisplayMetadata::event_id, 8, 128},
        {&NotificationDisplayMetadata::category, 1, 32},
        {&NotificationDisplayMetadata::thread_id, 8, 64},
        {&NotificationDisplayMetadata::collapse_id, 8, 64},
    };
    for (const auto& [field, least, most] : bounds) {
        for (const std::size_t size : {least - 1, least, most, most + 1}) {
            NotificationDisplayMetadata sized = metadata;
            sized.*field = std::string(size, 'a');
            EXPECT_EQ(sized.associated_data().has_value(), size == least || size == most) << size;
        }
        for (const char* text : {"\tabcdefgh", "abcdefgh\n",
                                 "abcd\x7F"
                                 "efgh",
                                 "\xC3\xA9t\xC3\xA9-abc"}) {
            NotificationDisplayMetadata marked = metadata;
            marked.*field = text;
            EXPECT_EQ(marked.associated_data().has_value(), text[0] == '\xC3') << text;
        }
    }

    NotificationDisplayMetadata instant = metadata;
    instant.expires_at_unix_seconds = instant.created_at_unix_seconds;
    NotificationDisplayMetadata later = metadata;
    later.version = 3;
    for (const auto& bad : {instant, later})
        EXPECT_EQ(refusal(bad.associated_data()), InvalidDisplayMetadata);
}

TEST(DisplayEnvelope, OpensOnlyWhatWasSealedToThisKeyUnderThisMetadata) {
    const auto seal = [&](std::size_t size) {
        return crypto::seal_notification_display(public_key, metadata, Bytes(size, 'x')).value();
    };
    const auto open = [&](const crypto::SealedNotificationDisplay& sealed,
                          const NotificationDisplayMetadata& opened_with = metadata) {
        return crypto::open_notification_display(
            private_key, opened_with, sealed.ephemeral_public_key, sealed.sealed_context);
    };
    const auto empty = seal(0);
    EXPECT_EQ(empty.sealed_context.size(), 28U);
    EXPECT_EQ(open(empty), Bytes());
    const auto largest = seal(1024);
    EXPECT_EQ(largest.sealed_context.size(), 1052U);
    EXPECT_EQ(open(largest), Bytes(1024, 'x'));
    EXPECT_NE(seal(1).ephemeral_public_key, seal(1).ephemeral_public_key);
    EXPECT_EQ(refusal(crypto::seal_notification_display(public_key, metadata, Bytes(1025))),
              DisplayContextTooLarge);

    for (const std::size_t size : {27, 1053}) {
        auto broken = empty;
        broken.sealed_context.resize(size);
        EXPECT_EQ(refusal(open(broken)), MalformedDisplayContext) << size;
    }
    NotificationDisplayMetadata other = metadata;
    other.created_at_unix_seconds = 0;
    EXPECT_EQ(refusal(open(empty, other)), SessionAuthenticationFailed);
    other.version = 3;
    EXPECT_EQ(refusal(open(empty, other)), InvalidDisplayMetadata);

    for (const Bytes& key : {Bytes(31, 7), Bytes(33, 7), Bytes(32, 0)}) {
        EXPECT_EQ(refusal(crypto::open_notification_display(
                      key, metadata, empty.ephemeral_public_key, empty.sealed_context)),
                  InvalidDisplayKey);
        EXPECT_EQ(refusal(crypto::seal_notification_display(key, metadata, {})), InvalidDisplayKey);
    }
    // A point of low order leaves nothing to agree on.
    const Bytes low_order = crypto::to_bytes(std::array<std::uint8_t, 32>{1});
    EXPECT_EQ(refusal(crypto::open_notification_display(private_key, metadata, low_order,
                                                        empty.sealed_context)),
              InvalidDisplayKey);
}

const std::string texts = R"("pane":"p","workspace":"w","kind":"done","summary":"s","engine":"e")";
const std::string source = R"(,"pane_id":"p1","epoch":1,"engine_session_id":"s1","generation":2)";

std::string alert(const std::string& more) {
    return '{' + texts + more + '}';
}

TEST(AlertDisplay, IsReadStrictly) {
    for (const std::string& good :
         {alert("") + " \n", alert(R"(,"x":[{"a":1,"a":2}],"x":0)"), alert(R"(,"tab_id":null)"),
          alert(R"(,"tab_id":"a\u0085")"), std::string(R"(["p","w","done","s","e"])")})
        EXPECT_EQ(read_alert_display(good),
                  (NotificationDisplayContext{"p", "w", "done", "s", "e"}))
            << good;
    for (const std::string& bad :
         {std::string(), alert("") + 'x', alert("") + '\0', "\xEF\xBB\xBF" + alert(""),
          alert(R"(,"pane":"p")"), alert(R"(,"tab_id":null,"tab_id":"t")"), alert(R"(,"tab_id":1)"),
          std::string(R"(["p","w","k","s"])"), std::string(R"(["","","","","","","","","",""])")})
        EXPECT_FALSE(read_alert_display(bad)) << bad;
    EXPECT_EQ(read_alert_display(alert(source)).value().pane_id, "p1");
}

TEST(AlertDisplay, JudgesEscapesAndNumbersOnlyWhereItReadsThem) {
    const std::string skipped =
        R"(,"x":["\ud800","\udc00\ud800",1e999,-1E+999,)" + std::string(400, '9') + "]";
    EXPECT_EQ(read_alert_display(alert(skipped)),
              (NotificationDisplayContext{"p", "w", "done", "s", "e"}));
    const auto pane = read_alert_display(R"(["\ud83d\ude00\u0041","w","k","s","e"])");
    EXPECT_EQ(pane.value().pane, "\xF0\x9F\x98\x80"
                                 "A");
    for (const std::string& bad :
         {std::string(R"(["\ud800","w","k","s","e"])"),
          std::string(R"(["\ud83d\u0041","w","k","s","e"])"), alert(R"(,"tab_id":"\udc00")"),
          alert(R"(,"\ud800":0)"), alert(",\"x\":\"\xFF\""), alert(R"(,"x":"\u12")"),
          alert(R"(,"x":01)"), alert(R"(,"x":1.)"), alert(R"(,"x":-)"), alert(R"(,"x":"\q")"),
          alert(",\"x\":\"\t\"")})
        EXPECT_FALSE(read_alert_display(bad)) << bad;
}

TEST(ActivityDisplay, NeedsAnExactSourceAndASoundPlan) {
    const auto activity = read_activity_display(alert(source + R"(,"blocked_at_unix_seconds":0,
        "tasks":[{"subject":"a","status":"done"},["b",{"active":null}]],"tasks_done":7)"));
    EXPECT_EQ(activity,
              (LiveActivityDisplayContext{.display = {"p", "w", "done", "s", "e"},
                                          .pane_id = "p1",
                                          .epoch = 1,
                                          .engine_session_id = "s1",
                                          .generation = 2,
                                          .tasks = {{"a", LiveActivityTaskStatus::Done},
                                                    {"b", LiveActivityTaskStatus::Active}},
                                          .tasks_done = 7}));
    EXPECT_FALSE(read_activity_display(alert("")));
    for (const char* bad :
         {R"(,"tasks":null)", R"(,"tasks":[["a","Done"]])",
          R"(,"tasks":[["","done"],["","done"],["","done"],["","done"]])",
          R"(,"tasks":[{"subject":"a","status":"done","status":"done"}])",
          R"(,"tasks_done":4294967296)", R"(,"tasks_done":-1)", R"(,"tasks_done":1.0)",
          R"(,"tasks_done":1e999)", R"(,"epoch":18446744073709551616)"})
        EXPECT_FALSE(read_activity_display(alert(source + bad))) << bad;
}

} // namespace
} // namespace velmor::core::ffi
