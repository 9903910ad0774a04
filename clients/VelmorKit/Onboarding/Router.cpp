#include "VelmorKit/Onboarding/Router.h"

namespace velmor {

void Router::setPath(NavigationPath routes) {
    if (routes == path_.value().routes)
        return;
    path_ = Stack{std::move(routes)};
}

void Router::editPath(const std::function<void(NavigationPath&)>& edit) {
    Stack next = path_.value();
    edit(next.routes);
    path_ = std::move(next);
}

void Router::reset() {
    setPath({});
}

void Router::goBack() {
    if (path_.value().routes.empty())
        return;
    editPath([](NavigationPath& routes) { routes.pop_back(); });
}

} // namespace velmor
