#pragma once

#include "VelmorKit/Mac/Local/MacLogin.h"
#include "VelmorKit/Mac/Local/MacPairedDevice.h"

#include <functional>

/// What each screen's buttons lead to. The root view fills them in; a screen only calls them.
namespace velmor::MacScreenActions {

using Action = std::function<void()>;

struct Menu {
    std::function<void(const MacLogin&)> onOpenAccount;
    Action onPair;
    std::function<void(const MacPairedDevice&)> onRevoke;
    Action onTurnBackOn;
    Action onApproveLoginItems;
    Action onGet;
    Action onQuit;
    Action onOpenRemove;
    Action onDismissReplacementFailure;
    Action onOpenSettings;
};

struct Settings {
    Action onBack;
    std::function<void(const MacLogin&)> onOpenAccount;
    std::function<void(const MacLogin&, bool shown)> onToggleHarness;
};

struct Account {
    Action onBack;
    std::function<void(bool shown)> onToggleMenuBar;
};

struct Pair {
    /// Leaves the offer as it stands.
    Action onBack;
    Action onCancel;
    Action onConfirm;
};

struct Setup {
    Action onOpenLoginItemsSettings;
    Action onShowInFinder;
    Action onInstallTamlo;
    Action onPair;
    Action onGet;
};

struct Remove {
    Action onCancel;
    Action onConfirm;
};

struct Revoke {
    Action onCancel;
    Action onConfirm;
};

} // namespace velmor::MacScreenActions
