#pragma once

#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorKit/Mac/Local/MacMenuModel.h"
#include "VelmorMac/Views/MacRowList.h"
#include "VelmorMac/Views/MacScreenHeight.h"
#include "VelmorMac/Views/MacScreenState.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmor {

/// Where the account detail's controls lead.
struct MacAccountActions {
    std::function<void()> onBack;
    /// The switch was moved to this value.
    std::function<void(bool shown)> onToggleMenuBar;
};

/// All that the account detail shows of one login.
struct MacAccountScreen {
    struct Window {
        QString identifier;
        QString label;
        QString leftText;
        /// Empty without a reset time.
        QString resetCopy;
        /// The share of the bar that is green: what is left, from 0 to 1.
        double leftFraction = 0;
        QString accessibleLabel;

        bool operator==(const Window&) const = default;
        QVariantMap toVariant() const;
    };
    struct Agent {
        QString identifier;
        QString title;
        /// Empty without a count.
        QString tokensLine;
        QString stateLabel;
        bool working = false;
        QString accessibleLabel;

        bool operator==(const Agent&) const = default;
        QVariantMap toVariant() const;
    };

    /// How the engine's mark is drawn.
    QVariantMap engineLook;
    QString label;
    /// Empty without a plan.
    QString planPill;
    /// Empty without an e-mail, and then the header has no subtitle.
    QString email;
    bool shownInMenuBar = false;
    std::vector<Window> windows;
    QString sourceLine;
    /// Empty without a reading.
    QString ageCopy;
    QString agentsTitle;
    std::vector<Agent> agents;

    bool operator==(const MacAccountScreen&) const = default;

    static MacAccountScreen of(const MacAccountDetail& detail, bool shownInMenuBar,
                               const AgentMarkImages& marks = agentMarkImages());
    /// The single values, by the names that the view reads them by; the rows are apart.
    QVariantMap values() const;
};

/// Finds the login that the account detail was opened with in each later status read, so that the
/// screen shows fresh readings. A login is found by all but its reading, which each read renews,
/// and among logins that agree in all of that, by its place. Two logins can share an id, as two
/// unidentified logins of one engine and label do, so the id alone finds a login only where no
/// other carried it when the screen was opened and none carries it now: the screen then follows
/// its login across a change of plan or e-mail too.
class MacShownLogin {
public:
    /// `login` as it was chosen from `logins`.
    MacShownLogin(const std::vector<MacLogin>& logins, MacLogin login);

    /// The login as `logins` have it, or the copy that the screen was opened with once it has gone.
    MacLogin in(const std::vector<MacLogin>& logins) const;

private:
    /// Agrees with the copy in all but the reading.
    bool isAlike(const MacLogin& login) const;

    MacLogin copy_;
    /// Another login carried the id when the screen was opened.
    bool idShared_ = false;
    /// How many of the logins alike to it came before it.
    std::size_t place_ = 0;
};

/// The account detail's presenter, for the login that the screen was opened with. The view reads
/// the single values of `screen`, each of which tells only of its own changes, and the lists of
/// windows and agents, which keep every row that a status leaves as it was.
class MacAccountDetailPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QObject* screen READ screen CONSTANT)
    Q_PROPERTY(QAbstractItemModel* windows READ windows CONSTANT)
    Q_PROPERTY(QAbstractItemModel* agents READ agents CONSTANT)
    Q_PROPERTY(double maximumHeight READ maximumHeight NOTIFY maximumHeightChanged)

public:
    /// `now` is read inside a binding, so one that reads an observable property is followed.
    /// `screenVisibleHeight` reads the usable height of the screen that the popover shows on,
    /// and is followed as it changes; the screen grows to `MacScreenHeight::maximum()` of it.
    MacAccountDetailPresenter(const MacMenuModel& menu, MacLogin login, std::function<Date()> now,
                              MacAccountActions actions,
                              MacScreenHeight::VisibleHeight screenVisibleHeight = {});

    const MacAccountScreen& value() const { return screen_.value(); }
    QObject* screen() { return &values_; }
    QAbstractItemModel* windows() { return &windows_; }
    QAbstractItemModel* agents() { return &agents_; }
    double maximumHeight() const { return maximumHeight_.value(); }

    Q_INVOKABLE void back();
    Q_INVOKABLE void toggleMenuBar(bool shown);

Q_SIGNALS:
    /// After the values and rows have taken a change of the screen.
    void screenChanged();
    void maximumHeightChanged();

private:
    /// Brings the values and the rows that the view reads up to date with the screen.
    void publish();

    MacAccountActions actions_;
    MacScreenHeight::Maximum maximumHeight_;
    QQmlPropertyMap values_;
    MacRowList<MacAccountScreen::Window, &MacAccountScreen::Window::identifier> windows_;
    MacRowList<MacAccountScreen::Agent, &MacAccountScreen::Agent::identifier> agents_;
    MacScreenState<MacAccountScreen> screen_;
};

} // namespace velmor
