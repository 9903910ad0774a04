#pragma once

#include "VelmorKit/Mac/Local/LocalControlClient.h"
#include "VelmorKit/Mac/Local/MacAccountDetail.h"
#include "VelmorKit/Mac/Local/MacHookStatusRow.h"
#include "VelmorKit/Mac/Local/MacPairedDevice.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/UserDefaults.h"

#include <QProperty>

#include <set>

namespace velmor {

/// Which parts of its state the service has reported so far. A row reads "checking…" until then.
struct StartupProbes {
    bool hooksChecked = false;
    bool tamloChecked = false;
    bool usageChecked = false;

    static constexpr StartupProbes allChecked() { return {true, true, true}; }

    bool operator==(const StartupProbes&) const = default;
};

/// All that the menu shows of the service, as of its last status reply. Main thread only.
class MacMenuModel {
public:
    using RevokeResult = MacMutationResult;
    using HookInstallResult = MacMutationResult;

    static constexpr std::string_view unspecifiedSource = "unspecified";

    MacMenuModel(Scheduler& scheduler, LocalControlClient& client, UserDefaults& defaults);

    /// The login closest to its limit comes first.
    const std::vector<MacLogin>& logins() const { return logins_.value(); }
    const std::vector<MacPairedDevice>& pairedDevices() const { return pairedDevices_.value(); }
    const std::optional<TamloState>& tamlo() const { return tamlo_.value(); }
    const std::vector<HookRow>& hooks() const { return hooks_.value(); }
    const std::optional<DaemonStatus>& daemon() const { return daemon_.value(); }
    const StartupProbes& startupProbes() const { return startupProbes_.value(); }

    /// Whether the last read got a status. A failed read changes nothing else.
    bool daemonReachable() const { return daemonReachable_.value(); }

    /// What the service answered at the last read in place of a status: its refusal with the
    /// service's reason, or that its reply failed the checks. Absent after a status, and when
    /// nothing answered, which is all that "not answering" may mean.
    const std::optional<std::string>& statusProblem() const { return statusProblem_.value(); }

    /// Whether anything answered the last read, a status or not.
    bool daemonAnswered() const { return daemonReachable() || statusProblem(); }

    /// Reads the service's status. A caller that arrives during a read joins it. `source` says in
    /// the log why the read was made.
    void refresh(std::string_view source, Completion<> done = {});

    /// Reads the service's status after the caller has changed it. A read under way may have been
    /// answered before the change, so the caller waits for the next one, which others may join.
    void refreshAfterChange(std::string_view source, Completion<> done = {});

    void apply(const CatalogSnapshot& snapshot, const std::vector<LocalDevice>& devices,
               bool usagePending);

    /// Neither request changes the model: the caller refreshes it.
    void revoke(const MacPairedDevice& device, Completion<RevokeResult> done);
    void installHooks(HookEngine engine, std::string profilePath,
                      Completion<HookInstallResult> done);

    std::vector<MacLogin> visibleLogins() const;
    bool isShownInMenuBar(const MacLogin& login) const;
    void setShownInMenuBar(bool shown, const MacLogin& login);

    /// The age of the first login's reading that there is.
    std::optional<std::string> freshestReadAgeCopy(Date now) const;
    MacAccountDetail accountDetail(const MacLogin& login, Date now) const;

    std::string hooksSummaryLine() const;
    bool hooksNeedAttention() const;
    std::string tamloSummaryLine() const;

    /// Absent until the service has checked.
    std::optional<bool> hooksRowHealthy() const;
    std::optional<bool> tamloRowHealthy() const;

    static std::vector<MacLogin> orderedLogins(const std::vector<UsageAccount>& accounts);
    static StartupProbes probeState(const CatalogSnapshot& snapshot, bool usagePending);

    /// "42s", "5m", "23h", "2d".
    static std::string compactAge(double elapsedMs);

    /// "read 5m ago".
    static std::string compactAgeCopy(std::uint64_t readAtUnixMs, Date now);

    /// Claude's profiles and then Codex's. Several of one engine are named by their paths, from the
    /// user's home folder on.
    static std::vector<MacHookStatusRow> hookStatusRows(const std::vector<HookRow>& rows);
    static std::string hooksSummaryLine(const std::vector<HookRow>& rows);
    static std::string tamloSummaryLine(const std::optional<TamloState>& tamlo, bool checked);

private:
    void performRefresh(const std::string& source);
    std::vector<MacAgentRow> agentRows(const MacLogin& login) const;

    Scheduler& scheduler_;
    LocalControlClient& client_;
    UserDefaults& defaults_;

    QProperty<std::vector<MacLogin>> logins_;
    QProperty<std::vector<MacPairedDevice>> pairedDevices_;
    QProperty<std::optional<TamloState>> tamlo_;
    QProperty<std::vector<HookRow>> hooks_;
    QProperty<std::optional<DaemonStatus>> daemon_;
    QProperty<StartupProbes> startupProbes_{StartupProbes::allChecked()};
    QProperty<bool> daemonReachable_{false};
    QProperty<std::optional<std::string>> statusProblem_;
    QProperty<std::vector<Pane>> panes_;
    QProperty<std::set<std::string>> hiddenMenuBarLoginIds_;

    Task refreshStart_;
    /// Those who wait for the read in flight; empty when there is none.
    std::vector<Completion<>> refreshWaiters_;
    /// Those who wait for the read after it, and why that one is made.
    std::vector<Completion<>> nextReadWaiters_;
    std::string nextReadSource_;
    Lifetime lifetime_;
};

} // namespace velmor
