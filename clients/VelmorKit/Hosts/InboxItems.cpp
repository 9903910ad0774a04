#include "VelmorKit/Hosts/InboxItems.h"

#include "VelmorKit/Common/AgeTexts.h"
#include "VelmorKit/Common/PaneChrome.h"
#include "VelmorKit/Hosts/Wording.h"
#include "VelmorPlatform/Encoding.h"

#include <fmt/core.h>

namespace velmor {
namespace {

std::string nonEmptyJoined(std::initializer_list<std::string_view> parts) {
    return HostsWording::joinedNonEmpty(parts, " · ");
}

} // namespace

std::string inboxHostKey(const Bytes& deviceId) {
    return Base64::encode(deviceId);
}

std::string InboxCard::id() const {
    return fmt::format("{}:{}:{}:{}:{}:{}", inboxHostKey(deviceId), paneId, requestId, atUnixMs,
                       summary, sourceIndex);
}

std::string InboxCard::title() const {
    return VelmorPaneChrome::needsYouTitle(engine, eventClass);
}

std::string InboxCard::meta() const {
    return nonEmptyJoined({hostName, workspaceName, paneTitle});
}

std::string InboxCard::ageBadge(Date now) const {
    return InboxAgeBadge::string(atUnixMs, now);
}

std::string InboxRunningRow::id() const {
    return inboxHostKey(deviceId) + ":" + paneId;
}

std::string InboxRunningRow::meta() const {
    return nonEmptyJoined({engine, hostName, workspaceName});
}

std::string InboxHostChip::id() const {
    return deviceId ? inboxHostKey(*deviceId) : "all";
}

} // namespace velmor
