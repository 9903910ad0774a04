#include "VelmorCoreFFI/Functions.h"
#include "VelmorKit/Push/NotificationDisplayKeyStore.h"
#include "VelmorKit/Push/NotificationServiceDelivery.h"
#include "VelmorPlatform/Encoding.h"
#include "VelmorPlatform/Files.h"
#include "peer/StandIn.h"
#include "support/Bidi.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <future>

namespace velmor {
namespace {

using Json = nlohmann::json;
using Store = NotificationDisplayKeyStore;
using Envelope = NotificationDisplayEnvelope;
using Level = NotificationContent::InterruptionLevel;

constexpr double now = 1'800'000'000;

std::string base64url(ByteSpan bytes) {
    std::string text = Base64::encode(bytes);
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    std::erase(text, '=');
    return text;
}

Json envelope() {
    return {{"version", 2},
            {"host_id", "host-one"},
            {"event_id", "event-one"},
            {"category", "done"},
            {"created_at", std::uint64_t(now)},
            {"expires_at", std::uint64_t(now) + 600},
            {"thread_id", "thread-1"},
            {"collapse_id", "collapse-1"},
            {"display_ciphertext", base64url(Bytes(28, 1))},
            {"display_ephemeral_key", base64url(Bytes(32, 2))}};
}

bool accepted(const Json& payload, Envelope::Purpose purpose = Envelope::Purpose::alert) {
    try {
        Envelope(payload, now, purpose);
        return true;
    } catch (const Envelope::Malformed&) {
        return false;
    }
}

TEST(DisplayEnvelope, RefusesAnythingNotExactlyWellFormed) {
    EXPECT_TRUE(accepted(envelope()));
    EXPECT_FALSE(accepted(envelope(), Envelope::Purpose::activity));
    const auto with = [](const char* key, Json value) {
        Json payload = envelope();
        payload[key] = std::move(value);
        return payload;
    };
    Json extra = envelope();
    extra["eleventh"] = 1;
    Json missing = envelope();
    missing.erase("collapse_id");
    EXPECT_FALSE(accepted(extra));
    EXPECT_FALSE(accepted(missing));

    const std::uint64_t created = std::uint64_t(now);
    const std::pair<Json, bool> cases[] = {
        {with("version", "2"), false},
        {with("version", true), false},
        {with("version", 3), false},
        {with("host_id", std::string(7, 'a')), false},
        {with("host_id", std::string(128, 'a')), true},
        {with("host_id", std::string(129, 'a')), false},
        {with("thread_id", std::string(65, 'a')), false},
        {with("event_id", "event.one"), false},
        {with("event_id", "event one"), false},
        {with("category", "activity"), false},
        {with("created_at", 0), false},
        {with("created_at", -1), false},
        {with("created_at", 1.5), false},
        {with("expires_at", created), false},
        {with("expires_at", 9'007'199'254'740'992ull), false},
        {with("created_at", created - 604'800 + 600), true},
        {with("created_at", created - 604'801 + 600), false},
        {with("created_at", created + 300), true},
        {with("created_at", created + 301), false},
        {with("expires_at", created - 1), false},
        {with("display_ephemeral_key", base64url(Bytes(32, 2)) + "="), false},
        // "C" leaves a set bit over in the last character.
        {with("display_ephemeral_key", base64url(Bytes(32, 2)).substr(0, 42) + "D"), false},
        {with("display_ciphertext", base64url(Bytes(27, 1))), false},
        {with("display_ciphertext", base64url(Bytes(1'052, 1))), true},
        {with("display_ciphertext", base64url(Bytes(1'053, 1))), false},
        {with("display_ciphertext", "+" + base64url(Bytes(28, 1)).substr(1)), false},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(accepted(payload), expected) << payload.dump();
    // "now" equal to the expiry is too late.
    EXPECT_FALSE(accepted(with("expires_at", created), Envelope::Purpose::alert));
    Json late = envelope();
    late["created_at"] = created - 600;
    late["expires_at"] = created;
    EXPECT_FALSE(accepted(late));
}

struct KeyStoreFixture : ::testing::Test {
    void write(std::string_view content) {
        ASSERT_TRUE(Files::writeAtomically(group.path(Store::fileName), content));
    }
    testing::TemporaryFolder group;
    testing::LogCapture log;
    Store store{group.path()};
};

TEST_F(KeyStoreFixture, MakesThePairOnceForTheOwnerAlone) {
    EXPECT_EQ(store.loadPrivateKey().value(), std::nullopt);
    EXPECT_FALSE(Files::exists(group.path(Store::fileName)));
    EXPECT_EQ(log.count("notification_display_key_started"), 1u);
    EXPECT_EQ(log.count("notification_display_key_succeeded"), 1u);

    ASSERT_TRUE(Files::writeAtomically(group.path(".notification-display-key.v1.OLD"), "x"));
    ASSERT_TRUE(Files::writeAtomically(group.path(".notification-display-key.v1.NEWER"), "y"));
    ASSERT_TRUE(Files::writeAtomically(group.path("keep"), "z"));
    const auto made = store.loadOrCreateKeypair();
    ASSERT_TRUE(made);
    EXPECT_EQ(group.files(), (std::vector<std::string>{"keep", "notification-display-key.v1"}));
    struct stat status {};
    ASSERT_EQ(::stat(group.path(Store::fileName).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 64);

    EXPECT_EQ(store.loadOrCreateKeypair().value(), *made);
    EXPECT_EQ(store.loadPrivateKey().value(), made->privateKey);
    // Another store object, as the notification service has, reads the same pair.
    EXPECT_EQ(Store(group.path()).loadOrCreateKeypair().value(), *made);
}

TEST_F(KeyStoreFixture, LeavesAnInvalidFileAloneAndFails) {
    const auto good = generateNotificationDisplayKeypair();
    const std::string pair =
        std::string(textOf(good.privateKey)) + std::string(textOf(good.publicKey));
    const std::string invalid[] = {pair.substr(0, 63), pair + "x",
                                   std::string(32, '\0') + pair.substr(32),
                                   pair.substr(0, 32) + std::string(32, 'k')};
    for (const auto& content : invalid) {
        write(content);
        const auto loaded = store.loadPrivateKey();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().domain, Store::failureDomain);
        EXPECT_EQ(loaded.error().code, int(Store::Failure::invalidKey));
        EXPECT_FALSE(store.loadOrCreateKeypair());
        EXPECT_EQ(Files::read(group.path(Store::fileName), SIZE_MAX).value(), content);
    }
    write(pair);
    EXPECT_EQ(store.loadOrCreateKeypair().value(), good);
}

TEST_F(KeyStoreFixture, WithoutAGroupFolderBothFail) {
    Store outsider(Store::AppGroup{"group.example.other"});
    const auto loaded = outsider.loadPrivateKey();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, int(Store::Failure::noContainer));
    EXPECT_FALSE(outsider.loadOrCreateKeypair());
    EXPECT_EQ(log.count("notification_display_key_failed error_domain=" +
                        std::string(Store::failureDomain) + " error_code=0"),
              2u);
}

/// Delivery that runs its queue when the test says so.
struct DeliveryFixture : ::testing::Test {
    NotificationServiceDelivery& delivery(std::optional<Bytes> key) {
        built.emplace([key]() -> SystemResult<std::optional<Bytes>> { return key; },
                      PairedHostnameProjection(group.path()), [this] { return clock; },
                      [this](std::function<void()> work) { queued.push_back(std::move(work)); });
        return *built;
    }
    void runQueue() {
        for (auto& work : std::exchange(queued, {}))
            work();
    }
    NotificationServiceDelivery::Completion collect() {
        return [this](NotificationContent content) { shown.push_back(std::move(content)); };
    }

    testing::TemporaryFolder group;
    double clock = now;
    std::vector<std::function<void()>> queued;
    std::optional<NotificationServiceDelivery> built;
    std::vector<NotificationContent> shown;
};

TEST_F(DeliveryFixture, ANewerPushOrTheEndOfTimeGivesTheGenericNotification) {
    auto& service = delivery(Bytes(32, 1));
    service.receive({Json{{"velmor", envelope()}}}, collect());
    service.receive({Json{{"velmor", envelope()}}}, collect());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], NotificationServiceDelivery::genericContent(false));
    service.expire();
    ASSERT_EQ(shown.size(), 2u);
    runQueue();
    service.expire();
    EXPECT_EQ(shown.size(), 2u);

    service.receive({Json{{"velmor", "text"}}}, collect());
    service.receive({Json::object()}, collect());
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.back().title, "Agent update");
    EXPECT_EQ(shown.back().interruptionLevel, Level::active);
    EXPECT_TRUE(shown.back().playsDefaultSound);
}

TEST_F(DeliveryFixture, BuildsTheTextsFromTheOpenedDisplay) {
    const NotificationLockScreenDisplay display{
        .content = {.pane = "", .workspace = "site", .summary = "", .engine = ""},
        .metadata = {.hostId = "host-one",
                     .eventId = "event-one",
                     .category = "done",
                     .threadId = "thread-1"}};
    const auto plain = [](std::string_view text) { return std::string(text); };
    auto done = NotificationServiceDelivery::content(display, "studio", plain);
    EXPECT_EQ(done.title, "Agent");
    EXPECT_EQ(done.body, "studio \u00b7 Agent finished");
    EXPECT_EQ(done.interruptionLevel, Level::passive);
    EXPECT_FALSE(done.playsDefaultSound);
    EXPECT_EQ(done.userInfo.at("velmor"), (std::map<std::string, std::string>{
                                              {"host_id", "host-one"}, {"event_id", "event-one"}}));

    auto waiting = display;
    waiting.metadata.category = "waiting_for_you";
    waiting.content.engine = "codex";
    waiting.content.sessionId = "s1";
    EXPECT_EQ(NotificationServiceDelivery::content(waiting, "studio", plain).body,
              "studio \u00b7 Codex needs your approval");
    EXPECT_EQ(
        NotificationServiceDelivery::content(waiting, "studio", plain).userInfo.at("velmor").size(),
        2u);
    auto unavailable = display;
    unavailable.metadata.category = "tamlo_unavailable";
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional(std::string(256, 'a')), std::optional<std::string>("a\nb")})
        EXPECT_EQ(NotificationServiceDelivery::content(unavailable, name, plain).body,
                  "host unverified \u00b7 Tamlo is unavailable");
}

TEST_F(DeliveryFixture, KeepsTheHostsTextsFromTurningThePhonesWordsRound) {
    // An override that the host leaves open, and right-to-left names on both sides of a separator,
    // which would otherwise read as one right-to-left run.
    NotificationLockScreenDisplay display{
        .content = {.pane = "\u05D1 pane\u202E", .engine = "codex\u202E"},
        .metadata = {.category = "done"}};
    const auto plain = [](std::string_view text) { return std::string(text); };
    const std::string done = NotificationServiceDelivery::content(display, "studio", plain).body;
    EXPECT_TRUE(testing::readsLeftToRight(done, " finished ")) << done;
    display.metadata.category = "waiting_for_you";
    const std::string waiting = NotificationServiceDelivery::content(display, "studio", plain).body;
    EXPECT_TRUE(testing::readsLeftToRight(waiting, " needs your approval")) << waiting;

    display.content.summary = "\u05D2 summary";
    const std::string body = NotificationServiceDelivery::content(display, "\u05D0", plain).body;
    EXPECT_TRUE(testing::readsLeftToRight(body, " \u00b7 ")) << body;
    EXPECT_NE(body.find("\u05D2 summary"), std::string::npos);
}

/// The envelope of a push that the stand-in sealed, as the host puts it into the push.
Json sealedEnvelope(testing::StandIn& host, const Json& display, ByteSpan displayKey,
                    std::string_view category) {
    const auto sealed =
        host.call("seal_push", {{"display", display},
                                {"display_key", Hex::encode(displayKey)},
                                {"metadata", {{"category", std::string(category)}}}});
    const Json& metadata = sealed["metadata"];
    return {{"version", 2},
            {"host_id", metadata["host_id"]},
            {"event_id", metadata["event_id"]},
            {"category", metadata["category"]},
            {"created_at", metadata["created_at_unix_seconds"]},
            {"expires_at", metadata["expires_at_unix_seconds"]},
            {"thread_id", metadata["thread_id"]},
            {"collapse_id", metadata["collapse_id"]},
            {"display_ciphertext", base64url(testing::StandIn::bytes(sealed["sealed_context"]))},
            {"display_ephemeral_key",
             base64url(testing::StandIn::bytes(sealed["ephemeral_public_key"]))}};
}

TEST_F(DeliveryFixture, ShowsAPushSealedByTheHostWithItsTextsAndHostName) {
    testing::StandIn host;
    Store keys(group.path());
    const auto pair = keys.loadOrCreateKeypair().value();
    clock =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string fingerprint = host.call("host")["fingerprint"];
    ASSERT_TRUE(PairedHostnameProjection(group.path())
                    .republish({PairedHost{.hostFingerprint = fingerprint,
                                           .verifiedHostname = "studio.local"}}));

    const Json display = {{"pane", "pane-1"},       {"workspace", "velmor"},
                          {"kind", "approval"},     {"summary", "Run **the tests**"},
                          {"engine", "claude"},     {"pane_id", "pane-1"},
                          {"session_id", "tmux-1"}, {"tab_id", "tab-2"}};
    const Json payload = sealedEnvelope(host, display, pair.publicKey, "waiting_for_you");

    auto& service = delivery(pair.privateKey);
    service.receive({Json{{"velmor", payload}}}, collect());
    EXPECT_TRUE(shown.empty());
    runQueue();
    ASSERT_EQ(shown.size(), 1u);
    const NotificationContent& content = shown[0];
    EXPECT_EQ(content.title, "pane-1");
    EXPECT_EQ(content.subtitle, "velmor");
    EXPECT_EQ(content.body, "studio.local \u00b7 Run the tests");
    EXPECT_EQ(content.categoryIdentifier, "VELMOR_WAITING");
    EXPECT_EQ(content.interruptionLevel, Level::active);
    EXPECT_TRUE(content.playsDefaultSound);
    EXPECT_EQ(content.threadIdentifier, payload["thread_id"]);
    EXPECT_EQ(content.userInfo.at("velmor"),
              (std::map<std::string, std::string>{{"host_id", fingerprint},
                                                  {"event_id", payload["event_id"]},
                                                  {"pane_id", "pane-1"},
                                                  {"session_id", "tmux-1"},
                                                  {"tab_id", "tab-2"}}));

    // A host that the projection doesn't list is shown quietly; a wrong key gives the generic one.
    ASSERT_TRUE(PairedHostnameProjection(group.path()).republish({}));
    service.receive({Json{{"velmor", payload}}}, collect());
    runQueue();
    EXPECT_EQ(shown.back(), NotificationServiceDelivery::genericContent(true));
    auto& wrongKey = delivery(Bytes(32, 7));
    wrongKey.receive({Json{{"velmor", payload}}}, collect());
    runQueue();
    EXPECT_EQ(shown.back(), NotificationServiceDelivery::genericContent(false));
}

TEST(NotificationLockScreen, OpensAnAlertAndAnActivityEachByItsOwnWayIn) {
    testing::StandIn host;
    testing::TemporaryFolder group;
    const auto pair = Store(group.path()).loadOrCreateKeypair().value();
    const double realNow =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Json texts = {{"pane", "pane-1"},   {"workspace", "velmor"}, {"kind", "done"},
                        {"summary", "Tests"}, {"engine", "claude"},    {"pane_id", "pane-1"},
                        {"tab_id", "tab-2"}};
    Json activityTexts = texts;
    activityTexts.update({{"epoch", 3},
                          {"engine_session_id", "session-1"},
                          {"generation", 4},
                          {"tasks", {{{"subject", "build"}, {"status", "active"}}}},
                          {"tasks_done", 1}});
    const Json alert = sealedEnvelope(host, texts, pair.publicKey, "done");
    const Json activity = sealedEnvelope(host, activityTexts, pair.publicKey, "activity");

    const auto opened = NotificationLockScreen::decryptPayload(alert, pair.privateKey, realNow);
    EXPECT_EQ(opened.content.pane, "pane-1");
    EXPECT_EQ(opened.content.summary, "Tests");
    EXPECT_EQ(opened.content.tabId, "tab-2");
    EXPECT_EQ(opened.metadata.category, "done");
    EXPECT_EQ(opened.metadata.eventId, alert["event_id"]);

    const auto live =
        NotificationLockScreen::decryptActivityPayload(activity, pair.privateKey, realNow);
    EXPECT_EQ(live.context.display.workspace, "velmor");
    EXPECT_EQ(live.context.paneId, "pane-1");
    EXPECT_EQ(live.context.epoch, 3u);
    EXPECT_EQ(live.context.generation, 4u);
    ASSERT_EQ(live.context.tasks.size(), 1u);
    EXPECT_EQ(live.context.tasks[0].subject, "build");
    EXPECT_EQ(live.context.tasksDone, 1u);
    EXPECT_EQ(live.metadata.category, "activity");

    // Each way in refuses the other's category before it opens anything.
    EXPECT_THROW(NotificationLockScreen::decryptPayload(activity, pair.privateKey, realNow),
                 Envelope::Malformed);
    EXPECT_THROW(NotificationLockScreen::decryptActivityPayload(alert, pair.privateKey, realNow),
                 Envelope::Malformed);
    // An alert's context lacks what an activity needs, so the core refuses it.
    const Json alertAsActivity = sealedEnvelope(host, texts, pair.publicKey, "activity");
    EXPECT_ANY_THROW(
        NotificationLockScreen::decryptActivityPayload(alertAsActivity, pair.privateKey, realNow));
}

TEST(NotificationService, DeliversOnItsOwnQueueFromTheApplicationsGroup) {
    // The test's home has no display key yet, so a well-formed push gets the generic content.
    NotificationServiceDelivery service;
    const auto realNow = std::uint64_t(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    Json payload = envelope();
    payload["created_at"] = realNow;
    payload["expires_at"] = realNow + 600;
    std::promise<NotificationContent> delivered;
    service.receive({Json{{"velmor", payload}}},
                    [&](NotificationContent content) { delivered.set_value(std::move(content)); });
    auto result = delivered.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), NotificationServiceDelivery::genericContent(false));
}

} // namespace
} // namespace velmor
