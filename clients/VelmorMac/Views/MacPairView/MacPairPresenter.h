#pragma once

#include "VelmorMac/Views/MacScreenState.h"

#include "VelmorKit/Mac/Local/MacPairModel.h"
#include "VelmorMac/Views/MacScreenHeight.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// What the pairing screen shows for the offer as the model holds it.
struct MacPairScreen {
    enum class Layout { idle, waiting, confirm, paired, ended };

    struct Countdown {
        /// "m:ss"; the minutes are not capped.
        std::string time;
        /// The bar's filled share, full from two minutes upwards.
        double fraction = 0;
        bool operator==(const Countdown&) const = default;
    };

    /// One of the two fingerprints of the confirm layout.
    struct Fingerprint {
        /// The first line's name: "this Mac" or the phone's.
        std::string label;
        /// Only on this Mac's row, after "this Mac · ".
        std::optional<std::string> hostName;
        /// "SHA256:" and the fingerprint.
        std::string value;
        std::string accessibilityLabel;
        bool operator==(const Fingerprint&) const = default;
    };

    Layout layout = Layout::idle;
    std::string title;
    std::string subtitle;
    /// What the back button says after "Back, ": the title, and why the offer ended.
    std::string spokenTitle;
    /// "1 / 2" or "2 / 2"; empty where the header has no step chip.
    std::string step;
    std::string qrPayload;
    std::optional<Countdown> countdown;
    /// The manual code as shown: grouped, without its dashes.
    std::string manualCode;
    /// The words, two spaces apart.
    std::string sasWords;
    Fingerprint hostFingerprint;
    Fingerprint deviceFingerprint;
    std::optional<std::string> confirmRefusal;

    bool operator==(const MacPairScreen&) const = default;

    static MacPairScreen of(const MacPairModel& pair, const std::string& hostName, Date now);

    /// Keeps the letters and numbers of a manual code and groups them 4, 4, 4, 2 and the rest,
    /// one space apart.
    static std::string formattedCode(std::string_view code);

    /// Whole seconds, rounded half away from zero, as "m:ss". Not a number counts as 0.
    static std::string formattedCountdown(double seconds);
};

/// The pairing screen's texts, flags and actions. The texts follow the model and the clock; when
/// the pairing is done the screen returns to the menu by itself, once, on a later turn, and when
/// the offer ends otherwise the screen is told to bring its outcome to the user's attention. The
/// view reads the values of `screen`, by the names of the functions below, each of which tells only
/// of its own changes: a second of the countdown moves the countdown alone.
class MacPairPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root view makes the presenter of the screen it shows.")
    Q_PROPERTY(QObject* screen READ values CONSTANT)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    struct Actions {
        /// Leaves the screen; the offer stays.
        std::function<void()> onBack;
        /// Withdraws the offer and leaves.
        std::function<void()> onCancel;
        /// Approves the phone on this Mac.
        std::function<void()> onConfirm;
    };

    /// `now` is read in a binding, so a clock that is observable moves the countdown.
    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    MacPairPresenter(Scheduler& scheduler, MacPairModel& pair, std::string hostName,
                     std::function<Date()> now, Actions actions,
                     std::function<void(const std::string&)> copy = {},
                     MacScreenHeight::VisibleHeight screenVisibleHeight = {});

    const MacPairScreen& screen() const { return screen_.value(); }

    QString layout() const;
    QString title() const { return text(screen().title); }
    QString subtitle() const { return text(screen().subtitle); }
    QString spokenTitle() const { return text(screen().spokenTitle); }
    QString step() const { return text(screen().step); }
    QString qrPayload() const { return text(screen().qrPayload); }
    bool hasCountdown() const { return screen().countdown.has_value(); }
    QString countdownTime() const;
    double countdownFraction() const;
    QString manualCode() const { return text(screen().manualCode); }
    QString sasWords() const { return text(screen().sasWords); }
    QString hostName() const { return text(screen().hostFingerprint.hostName.value_or("")); }
    QString hostFingerprint() const { return text(screen().hostFingerprint.value); }
    QString hostFingerprintLabel() const {
        return text(screen().hostFingerprint.accessibilityLabel);
    }
    QString deviceName() const { return text(screen().deviceFingerprint.label); }
    QString deviceFingerprint() const { return text(screen().deviceFingerprint.value); }
    QString deviceFingerprintLabel() const {
        return text(screen().deviceFingerprint.accessibilityLabel);
    }
    /// Empty while the last confirmation has not been refused.
    QString confirmRefusal() const { return text(screen().confirmRefusal.value_or("")); }
    double maximumHeight() const { return maximumHeight_.value(); }
    QObject* values() { return &values_; }

    Q_INVOKABLE void back() { notify(actions_.onBack); }
    Q_INVOKABLE void cancel() { notify(actions_.onCancel); }
    Q_INVOKABLE void confirm() { notify(actions_.onConfirm); }
    /// Copies the manual code as the service gave it, dashes included.
    Q_INVOKABLE void copyManualCode();

Q_SIGNALS:
    /// After the values have taken a change of the screen.
    void changed();
    void maximumHeightChanged();
    /// The offer has just ended, after `changed` has shown why; once for each arrival.
    void outcomeShown();

private:
    static QString text(const std::string& value) { return QString::fromStdString(value); }
    /// Acts on an arrival at the paired or the ended layout.
    void followLayout();
    /// Brings the values that the view reads up to date with the screen.
    void publish();

    Scheduler& scheduler_;
    MacPairModel& pair_;
    Actions actions_;
    std::function<void(const std::string&)> copy_;
    MacScreenHeight::Maximum maximumHeight_;
    QQmlPropertyMap values_;
    MacScreenState<MacPairScreen> screen_;
    /// The layout last seen; none before the first.
    std::optional<MacPairScreen::Layout> shownLayout_;
    Task returnToMenu_;
};

} // namespace velmor
