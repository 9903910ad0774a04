#pragma once

#include "VelmorMac/App/Root/MacRootView.h"

#include <QObject>

#include <map>
#include <memory>

namespace velmor {

/// One screen of the popover: its view, and the presenter that the view gets as `presenter`.
struct MacScreen {
    /// The QML file's URL.
    std::string view;
    std::function<std::unique_ptr<QObject>(MacRootView&)> makePresenter;
};

/// The screens by the name of their route. A route without one shows an empty panel.
using MacScreenTable = std::map<std::string, MacScreen, std::less<>>;

} // namespace velmor
