#include "VelmorMac/Views/MacPairView/MacPairPresenter.h"

#include "VelmorKit/Common/Pasteboard.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorPlatform/Saturating.h"
#include "VelmorPlatform/Text.h"

#include <QChar>
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <utility>

namespace velmor {
namespace {

using Layout = MacPairScreen::Layout;
using Phase = MacPairModel::Phase;

/// The manual code's groups; whatever is left after them is one more group.
constexpr std::array codeGroups{4, 4, 4, 2};
/// The countdown's bar is full from this many seconds upwards.
constexpr double fullBarSeconds = 120;
constexpr std::string_view fingerprintPrefix = "SHA256:";

std::string_view layoutName(Layout layout) {
    constexpr std::array names{"idle", "waiting", "confirm", "paired", "ended"};
    return names[static_cast<std::size_t>(layout)];
}

bool isLetterOrNumber(std::string_view character) {
    const std::u32string scalars = Text::scalars(character);
    return !scalars.empty() && QChar::isLetterOrNumber(scalars.front());
}

MacPairScreen::Countdown countdownTo(Date expiresAt, Date now) {
    double remaining = (expiresAt - now).count();
    if (!(remaining > 0))
        remaining = 0;
    return {MacPairScreen::formattedCountdown(remaining),
            std::min(remaining / fullBarSeconds, 1.0)};
}

MacPairScreen::Fingerprint fingerprint(std::string label, std::optional<std::string> hostName,
                                       std::string_view value) {
    const std::string name = hostName ? label + " · " + *hostName : label;
    return {std::move(label), std::move(hostName),
            std::string(fingerprintPrefix) + std::string(value),
            name + " fingerprint SHA256 " + std::string(value)};
}

} // namespace

std::string MacPairScreen::formattedCode(std::string_view code) {
    std::vector<std::string_view> kept;
    for (const std::string_view character : Text::characters(code))
        if (isLetterOrNumber(character))
            kept.push_back(character);

    std::vector<std::string> groups;
    std::size_t next = 0;
    const auto take = [&](std::size_t count) {
        std::string group;
        for (const std::size_t end = std::min(kept.size(), next + count); next < end; ++next)
            group += kept[next];
        groups.push_back(std::move(group));
    };
    for (const int size : codeGroups)
        if (next < kept.size())
            take(size);
    if (next < kept.size())
        take(kept.size() - next);
    return Text::joined(groups, " ");
}

std::string MacPairScreen::formattedCountdown(double seconds) {
    const auto whole = std::isnan(seconds) ? 0 : saturated<std::int64_t>(std::round(seconds));
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

MacPairScreen MacPairScreen::of(const MacPairModel& pair, const std::string& hostName, Date now) {
    MacPairScreen screen;
    screen.layout = match(
        pair.phase(), [](const Phase::Ended&) { return Layout::ended; },
        [](const Phase::Idle&) { return Layout::idle; },
        [](const Phase::Waiting&) { return Layout::waiting; },
        [](const Phase::Confirm&) { return Layout::confirm; },
        [](const Phase::Paired&) { return Layout::paired; });

    switch (screen.layout) {
    case Layout::idle:
    case Layout::waiting:
        screen.title = "Pair an iPhone";
        screen.subtitle = "scan with Velmor on your iPhone";
        screen.step = "1 / 2";
        break;
    case Layout::confirm:
        screen.title = "Confirm the iPhone";
        screen.subtitle = "shown on both · match them, then Confirm";
        screen.step = "2 / 2";
        break;
    case Layout::paired:
        screen.title = "Pair an iPhone";
        screen.subtitle = "paired";
        break;
    case Layout::ended: {
        const std::string& reason = std::get<Phase::Ended>(pair.phase()).reason;
        screen.title = "Pairing ended";
        screen.subtitle = reason.empty() ? "cancelled" : reason;
        screen.spokenTitle = screen.title + ", " + screen.subtitle;
        break;
    }
    }
    if (screen.spokenTitle.empty())
        screen.spokenTitle = screen.title;

    screen.qrPayload = pair.qrPayload();
    if (pair.expiresAt())
        screen.countdown = countdownTo(*pair.expiresAt(), now);
    screen.manualCode = formattedCode(pair.manualCode());
    screen.sasWords = Text::joined(pair.sasWords(), "  ");
    screen.hostFingerprint = fingerprint("this Mac", hostName, pair.hostFingerprint());
    screen.deviceFingerprint =
        fingerprint(pair.deviceDisplayName(), std::nullopt, pair.deviceFingerprint());
    screen.confirmRefusal = pair.confirmRefusalMessage();
    return screen;
}

MacPairPresenter::MacPairPresenter(Scheduler& scheduler, MacPairModel& pair, std::string hostName,
                                   std::function<Date()> now, Actions actions,
                                   std::function<void(const std::string&)> copy,
                                   MacScreenHeight::VisibleHeight screenVisibleHeight)
    : scheduler_(scheduler), pair_(pair), actions_(std::move(actions)),
      copy_(copy ? std::move(copy) : copyToPasteboard),
      maximumHeight_(std::move(screenVisibleHeight), [this] { Q_EMIT maximumHeightChanged(); }),
      screen_([this, hostName = std::move(hostName),
               now = std::move(now)] { return MacPairScreen::of(pair_, hostName, now()); },
              [this] {
                  publish();
                  Q_EMIT changed();
                  followLayout();
              }) {
    publish();
    // A screen that opens on an old phase has nothing new to tell, but still leaves a pairing
    // that is done.
    followLayout();
}

void MacPairPresenter::publish() {
    assignValues(values_, {{"layout", layout()},
                           {"title", title()},
                           {"subtitle", subtitle()},
                           {"spokenTitle", spokenTitle()},
                           {"step", step()},
                           {"qrPayload", qrPayload()},
                           {"hasCountdown", hasCountdown()},
                           {"countdownTime", countdownTime()},
                           {"countdownFraction", countdownFraction()},
                           {"manualCode", manualCode()},
                           {"sasWords", sasWords()},
                           {"hostName", hostName()},
                           {"hostFingerprint", hostFingerprint()},
                           {"hostFingerprintLabel", hostFingerprintLabel()},
                           {"deviceName", deviceName()},
                           {"deviceFingerprint", deviceFingerprint()},
                           {"deviceFingerprintLabel", deviceFingerprintLabel()},
                           {"confirmRefusal", confirmRefusal()}});
}

QString MacPairPresenter::layout() const {
    return QString::fromLatin1(layoutName(screen().layout));
}

QString MacPairPresenter::countdownTime() const {
    return text(screen().countdown ? screen().countdown->time : "");
}

double MacPairPresenter::countdownFraction() const {
    return screen().countdown ? screen().countdown->fraction : 0;
}

void MacPairPresenter::copyManualCode() {
    copy_(pair_.manualCode());
}

void MacPairPresenter::followLayout() {
    // Each arrival at the paired layout returns once. The root view may destroy this presenter in
    // `onBack`, so the call waits for a turn of its own.
    const Layout layout = screen().layout;
    const std::optional<Layout> before = std::exchange(shownLayout_, layout);
    if (before == layout)
        return;
    if (layout == Layout::paired)
        returnToMenu_ = scheduler_.post([this] { notify(actions_.onBack); });
    else if (layout == Layout::ended && before)
        Q_EMIT outcomeShown();
}

} // namespace velmor
