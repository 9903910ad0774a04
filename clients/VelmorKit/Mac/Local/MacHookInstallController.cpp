#include "VelmorKit/Mac/Local/MacHookInstallController.h"

#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {
namespace {

template <class Collection>
void insert(QProperty<Collection>& property, typename Collection::value_type element) {
    Collection changed = property.value();
    changed.insert(std::move(element));
    property = std::move(changed);
}

template <class Collection>
void erase(QProperty<Collection>& property, const std::string& rowId) {
    Collection changed = property.value();
    changed.erase(rowId);
    property = std::move(changed);
}

} // namespace

bool MacHookInstallController::isSending(const std::string& rowId) const {
    return sendingRowIds_.value().contains(rowId);
}

bool MacHookInstallController::isDone(const std::string& rowId) const {
    return doneRowIds_.value().contains(rowId);
}

std::optional<std::string> MacHookInstallController::error(const std::string& rowId) const {
    const auto& errors = errorsByRowId_.value();
    const auto found = errors.find(rowId);
    return found == errors.end() ? std::nullopt : std::optional(found->second);
}

bool MacHookInstallController::hasActivity() const {
    return isRunningAll() || !sendingRowIds_.value().empty() || !doneRowIds_.value().empty();
}

void MacHookInstallController::install(const MacHookStatusRow& row, MacMenuModel& menu) {
    const std::string id = row.id();
    if (!row.action || isRunningAll() || isSending(id) || isDone(id))
        return;
    send(row, menu, [this, id, &menu](bool succeeded) {
        if (succeeded) {
            menu.refreshAfterChange(MacMenuModel::unspecifiedSource,
                                    lifetime_.guard([this, id] { erase(doneRowIds_, id); }));
        }
    });
}

void MacHookInstallController::installAll(std::vector<MacHookStatusRow> rows, MacMenuModel& menu) {
    if (hasActivity())
        return;
    isRunningAll_ = true;
    installNext(std::move(rows), menu);
}

void MacHookInstallController::send(const MacHookStatusRow& row, MacMenuModel& menu,
                                    Completion<bool> done) {
    const std::string id = row.id();
    const UpdateGroup group;
    insert(sendingRowIds_, id);
    erase(errorsByRowId_, id);
    menu.installHooks(row.engine, row.profilePath,
                      lifetime_.guard([this, id, done = std::move(done)](const auto& result) {
                          const UpdateGroup group;
                          erase(sendingRowIds_, id);
                          if (result)
                              insert(doneRowIds_, id);
                          else
                              insert(errorsByRowId_, {id, result.error()});
                          done(result.has_value());
                      }));
}

void MacHookInstallController::installNext(std::vector<MacHookStatusRow> rows, MacMenuModel& menu) {
    const auto next = std::ranges::find_if(
        rows, [this](const MacHookStatusRow& row) { return row.action && !isDone(row.id()); });
    if (next == rows.end())
        return finishAll(menu);
    send(*next, menu, [this, rows, &menu](bool succeeded) {
        succeeded ? installNext(rows, menu) : finishAll(menu);
    });
}

void MacHookInstallController::finishAll(MacMenuModel& menu) {
    menu.refreshAfterChange(MacMenuModel::unspecifiedSource, lifetime_.guard([this] {
        const UpdateGroup group;
        doneRowIds_ = std::set<std::string>();
        isRunningAll_ = false;
    }));
}

} // namespace velmor
