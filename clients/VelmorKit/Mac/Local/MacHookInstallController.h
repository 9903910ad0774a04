#pragma once

#include "VelmorKit/Mac/Local/MacMenuModel.h"

#include <map>

namespace velmor {

/// The state of the hook installations that the user starts on the settings screen. A row is
/// sending, then done until the menu has been refreshed, or else left with an error.
/// Main thread only.
class MacHookInstallController {
public:
    bool isSending(const std::string& rowId) const;
    bool isDone(const std::string& rowId) const;

    /// The row's last failure, until its next attempt starts.
    std::optional<std::string> error(const std::string& rowId) const;

    bool isRunningAll() const { return isRunningAll_.value(); }

    /// True from the first request to the end of the last refresh.
    bool hasActivity() const;

    /// Does nothing for a row that has no action or is busy, or while all rows are being installed.
    void install(const MacHookStatusRow& row, MacMenuModel& menu);

    /// Installs the rows that have an action, one after another, up to the first failure. Does
    /// nothing while there is any activity.
    void installAll(std::vector<MacHookStatusRow> rows, MacMenuModel& menu);

private:
    void send(const MacHookStatusRow& row, MacMenuModel& menu, Completion<bool> done);
    void installNext(std::vector<MacHookStatusRow> rows, MacMenuModel& menu);
    void finishAll(MacMenuModel& menu);

    QProperty<std::set<std::string>> sendingRowIds_;
    QProperty<std::set<std::string>> doneRowIds_;
    QProperty<std::map<std::string, std::string>> errorsByRowId_;
    QProperty<bool> isRunningAll_{false};
    Lifetime lifetime_;
};

} // namespace velmor
