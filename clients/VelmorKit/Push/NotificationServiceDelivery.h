#pragma once

#include "VelmorKit/Common/PairedHostnameProjection.h"
#include "VelmorKit/Push/NotificationLockScreen.h"
#include "VelmorPlatform/SystemError.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace velmor {

/// The notification that the system shows for a push.
struct NotificationContent {
    enum class InterruptionLevel { passive, active };

    std::string title;
    std::string subtitle;
    std::string body;
    std::string categoryIdentifier;
    InterruptionLevel interruptionLevel = InterruptionLevel::active;
    bool playsDefaultSound = false;
    std::string threadIdentifier;
    /// The route of the notification under "velmor"; empty for the generic one.
    std::map<std::string, std::map<std::string, std::string>> userInfo;

    bool operator==(const NotificationContent&) const = default;
};

/// A push as the system delivers it to the notification service.
struct NotificationRequest {
    nlohmann::json userInfo;
};

/// The logic of the notification service: for each push, the content that is shown. It reads the
/// display envelope, opens it with the display private key, checks that it is still valid and
/// names the host from the hostname projection; whenever any of that fails, it hands over the
/// generic notification instead. Each completion is called exactly once. Safe on any thread.
class NotificationServiceDelivery {
public:
    using Completion = std::function<void(NotificationContent)>;
    using ReadPrivateKey = std::function<SystemResult<std::optional<Bytes>>()>;
    using Now = std::function<double()>;
    /// Runs work in order, one item at a time, off the caller's thread.
    using Queue = std::function<void(std::function<void()>)>;
    /// The plain text of a summary read as inline Markdown; `InlineMarkdown::plain` by default.
    using PlainSummary = std::function<std::string(std::string_view)>;

    static constexpr std::string_view userInfoKey = "velmor";
    static constexpr std::string_view waitingCategory = "VELMOR_WAITING";
    static constexpr std::string_view doneCategory = "VELMOR_DONE";
    static constexpr std::string_view unavailableCategory = "VELMOR_UNAVAILABLE";

    /// The key store and projection of the application's notification group, with a serial
    /// queue of its own: one thread, which this object stops when it goes.
    NotificationServiceDelivery();

    NotificationServiceDelivery(ReadPrivateKey readPrivateKey, PairedHostnameProjection hostnames,
                                Now now, Queue queue, PlainSummary plainSummary = {});
    ~NotificationServiceDelivery();

    /// Returns at once; a newer push finishes an older one that is still open.
    void receive(const NotificationRequest& request, Completion completion);

    /// The service's time is running out: the open push gets the generic notification now.
    void expire();

    /// The notification of a decrypted display. The host's texts that its body puts among the
    /// phone's words are isolated (`Text::isolated`); the title and subtitle are the host's alone.
    static NotificationContent content(const NotificationLockScreenDisplay& display,
                                       const std::optional<std::string>& verifiedHostname,
                                       const PlainSummary& plainSummary);
    /// "Agent update": with sound, or passive and silent when `quiet`.
    static NotificationContent genericContent(bool quiet);
    static std::map<std::string, std::string> route(const NotificationLockScreenDisplay& display);

private:
    class Attempt;
    class SerialQueue;

    void deliver(const std::shared_ptr<Attempt>& attempt,
                 const NotificationDisplayEnvelope& envelope);

    std::mutex lock_;
    std::shared_ptr<Attempt> pending_;
    const ReadPrivateKey readPrivateKey_;
    const PairedHostnameProjection hostnames_;
    const Now now_;
    const PlainSummary plainSummary_;
    std::unique_ptr<SerialQueue> ownQueue_;
    Queue queue_;
};

} // namespace velmor
