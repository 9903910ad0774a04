#include "VelmorMac/Shell/MacRootViewModel.h"

namespace velmor {

MacRootViewModel::MacRootViewModel(MacRootView& root, const MacScreenTable& screens)
    : root_(root), screens_(screens) {
    route_.setBinding([this] {
        Route route{root_.route()};
        // Bindings settle before any change handler runs. The screen that goes stops telling its
        // view about changes from here on, since the view would lay itself out only to be dropped.
        if (presenter_ && route != shownRoute_)
            presenter_->blockSignals(true);
        return route;
    });
    radius_.setBinding([this] { return root_.containerRadius(); });
    showScreen();
    routeNotifier_ = route_.addNotifier([this] { showScreen(); });
    radiusNotifier_ = radius_.addNotifier([this] { Q_EMIT containerRadiusChanged(); });
}

MacRootViewModel::~MacRootViewModel() = default;

QUrl MacRootViewModel::screenView() const {
    const auto found = screens_.find(shown_);
    return found == screens_.end() ? QUrl() : QUrl(QString::fromStdString(found->second.view));
}

void MacRootViewModel::escape() {
    if (!root_.escape())
        Q_EMIT closeRequested();
}

void MacRootViewModel::showScreen() {
    shown_ = root_.screen();
    shownRoute_ = route_.value();
    const auto found = screens_.find(shown_);
    // The old screen may still read its presenter until QML has replaced it.
    if (presenter_)
        presenter_.release()->deleteLater();
    if (found != screens_.end())
        presenter_ = found->second.makePresenter(root_);
    Q_EMIT screenChanged();
}

} // namespace velmor
