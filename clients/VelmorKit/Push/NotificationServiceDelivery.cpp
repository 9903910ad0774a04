#include "VelmorKit/Push/NotificationServiceDelivery.h"

#include "VelmorCoreFFI/Errors.h"
#include "VelmorKit/Markdown/InlineMarkdown.h"
#include "VelmorKit/Push/NotificationDisplayKeyStore.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/Variant.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace velmor {
namespace {

using Level = NotificationContent::InterruptionLevel;

constexpr std::string_view genericBody = "Open Velmor to check current status";
constexpr std::string_view unverifiedHost = "host unverified";

double wallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

/// One push until its content is handed over, which happens once.
class NotificationServiceDelivery::Attempt {
public:
    explicit Attempt(Completion completion) : completion_(std::move(completion)) {}

    void finish(NotificationContent content) {
        Completion taken;
        {
            const std::lock_guard lock(lock_);
            taken = std::exchange(completion_, nullptr);
        }
        if (taken)
            taken(std::move(content));
    }

    bool isFinished() {
        const std::lock_guard lock(lock_);
        return !completion_;
    }

private:
    std::mutex lock_;
    Completion completion_;
};

/// One thread that runs work in order, and finishes it all before it goes.
class NotificationServiceDelivery::SerialQueue {
public:
    SerialQueue() : thread_([this] { run(); }) {}
    ~SerialQueue() {
        {
            const std::lock_guard lock(lock_);
            stopping_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    void submit(std::function<void()> work) {
        {
            const std::lock_guard lock(lock_);
            work_.push_back(std::move(work));
        }
        ready_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(lock_);
                ready_.wait(lock, [this] { return stopping_ || !work_.empty(); });
                if (work_.empty())
                    return;
                next = std::move(work_.front());
                work_.pop_front();
            }
            next();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};

NotificationServiceDelivery::NotificationServiceDelivery()
    : readPrivateKey_([store = std::make_shared<NotificationDisplayKeyStore>(
                           NotificationDisplayKeyStore::AppGroup{
                               PairedHostnameProjection::appGroupIdentifier()})] {
          return store->loadPrivateKey();
      }),
      hostnames_(PairedHostnameProjection::appGroup()), now_(wallClockNow),
      plainSummary_(InlineMarkdown::plain), ownQueue_(std::make_unique<SerialQueue>()),
      queue_([queue = ownQueue_.get()](std::function<void()> work) {
          queue->submit(std::move(work));
      }) {}

NotificationServiceDelivery::NotificationServiceDelivery(ReadPrivateKey readPrivateKey,
                                                         PairedHostnameProjection hostnames,
                                                         Now now, Queue queue,
                                                         PlainSummary plainSummary)
    : readPrivateKey_(std::move(readPrivateKey)), hostnames_(std::move(hostnames)),
      now_(now ? std::move(now) : Now(wallClockNow)),
      plainSummary_(plainSummary ? std::move(plainSummary) : PlainSummary(InlineMarkdown::plain)),
      queue_(std::move(queue)) {}

NotificationServiceDelivery::~NotificationServiceDelivery() {
    // The queue's work refers to this object, so it ends first.
    ownQueue_.reset();
}

void NotificationServiceDelivery::receive(const NotificationRequest& request,
                                          Completion completion) {
    auto attempt = std::make_shared<Attempt>(std::move(completion));
    std::shared_ptr<Attempt> previous;
    {
        const std::lock_guard lock(lock_);
        previous = std::exchange(pending_, attempt);
    }
    if (previous)
        previous->finish(genericContent(false));

    const auto& userInfo = request.userInfo;
    const auto payload = userInfo.is_object() ? userInfo.find(userInfoKey) : userInfo.end();
    if (payload == userInfo.end() || !payload->is_object()) {
        attempt->finish(genericContent(false));
        return;
    }
    std::optional<NotificationDisplayEnvelope> envelope;
    try {
        envelope.emplace(*payload, now_(), NotificationDisplayEnvelope::Purpose::alert);
    } catch (const NotificationDisplayEnvelope::Malformed&) {
        attempt->finish(genericContent(false));
        return;
    }
    queue_([this, attempt, envelope = std::move(*envelope)] { deliver(attempt, envelope); });
}

void NotificationServiceDelivery::deliver(const std::shared_ptr<Attempt>& attempt,
                                          const NotificationDisplayEnvelope& envelope) {
    if (attempt->isFinished())
        return;
    const auto key = readPrivateKey_();
    if (!key || !*key) {
        attempt->finish(genericContent(false));
        return;
    }
    if (attempt->isFinished())
        return;
    std::optional<NotificationLockScreenDisplay> display;
    try {
        display = envelope.decrypt(**key);
    } catch (const CoreCallError&) {
        attempt->finish(genericContent(false));
        return;
    }
    if (!(now_() < double(display->metadata.expiresAtUnixSeconds))) {
        attempt->finish(genericContent(false));
        return;
    }
    match(
        hostnames_.pairing(display->metadata.hostId),
        [&](const PairedHostnameProjection::Paired& paired) {
            attempt->finish(content(*display, paired.verifiedHostname, plainSummary_));
        },
        [&](const PairedHostnameProjection::NotPaired&) { attempt->finish(genericContent(true)); },
        [&](const PairedHostnameProjection::Unknown&) { attempt->finish(genericContent(false)); });
}

void NotificationServiceDelivery::expire() {
    std::shared_ptr<Attempt> open;
    {
        const std::lock_guard lock(lock_);
        open = pending_;
    }
    if (open)
        open->finish(genericContent(false));
}

NotificationContent NotificationServiceDelivery::genericContent(bool quiet) {
    return {.title = "Agent update",
            .subtitle = "Velmor",
            .body = std::string(genericBody),
            .categoryIdentifier = std::string(unavailableCategory),
            .interruptionLevel = quiet ? Level::passive : Level::active,
            .playsDefaultSound = !quiet};
}

std::map<std::string, std::string>
NotificationServiceDelivery::route(const NotificationLockScreenDisplay& display) {
    std::map<std::string, std::string> route = {{"host_id", display.metadata.hostId},
                                                {"event_id", display.metadata.eventId}};
    const auto& content = display.content;
    // The other ids only mean something together with the pane.
    if (!content.paneId)
        return route;
    route["pane_id"] = *content.paneId;
    if (content.sessionId)
        route["session_id"] = *content.sessionId;
    if (content.workspaceId)
        route["workspace_id"] = *content.workspaceId;
    if (content.tabId)
        route["tab_id"] = *content.tabId;
    return route;
}

NotificationContent
NotificationServiceDelivery::content(const NotificationLockScreenDisplay& display,
                                     const std::optional<std::string>& verifiedHostname,
                                     const PlainSummary& plainSummary) {
    const auto& shown = display.content;
    const auto& metadata = display.metadata;
    NotificationContent result = genericContent(false);

    const std::string engine = shown.engine.empty() ? "Agent" : Text::capitalized(shown.engine);
    result.title = shown.pane.empty() ? engine : shown.pane;
    result.subtitle = shown.workspace;
    result.playsDefaultSound = false;

    std::string kind(genericBody);
    if (metadata.category == "waiting_for_you") {
        result.categoryIdentifier = waitingCategory;
        result.interruptionLevel = Level::active;
        result.playsDefaultSound = true;
        kind = Text::isolated(engine) + " needs your approval";
    } else if (metadata.category == "done") {
        result.categoryIdentifier = doneCategory;
        result.interruptionLevel = Level::passive;
        kind = Text::isolated(engine) + " finished";
        if (!shown.pane.empty())
            kind += " " + Text::isolated(shown.pane);
    } else {
        result.categoryIdentifier = unavailableCategory;
        result.interruptionLevel = Level::passive;
        if (metadata.category == "tamlo_unavailable")
            kind = "Tamlo is unavailable";
    }

    const std::string host = PairedHostnameProjection::displayable(verifiedHostname)
                                 ? *verifiedHostname
                                 : std::string(unverifiedHost);
    const std::string summary = plainSummary ? plainSummary(shown.summary) : shown.summary;
    result.body =
        Text::isolated(host) + " \u00b7 " + (summary.empty() ? kind : Text::isolated(summary));
    result.threadIdentifier = metadata.threadId;
    result.userInfo = {{std::string(userInfoKey), route(display)}};
    return result;
}

} // namespace velmor
