#include "VelmorKit/Mac/Local/MacMenuBarIconModel.h"

namespace velmor::MacMenuBarIconModel {

std::vector<Ring> rings(const std::vector<MacLogin>& logins,
                        const std::function<bool(const MacLogin&)>& shownInMenuBar, Date now) {
    constexpr std::size_t maximumRings = 3;

    std::vector<Ring> rings;
    for (const MacLogin& login : logins) {
        if (rings.size() < maximumRings && shownInMenuBar(login))
            rings.push_back({login.usedPermille(), login.isBlocked(), login.isStale(now)});
    }
    return rings;
}

Badge badge(bool needsSetup, bool duvidudStopped) {
    if (duvidudStopped)
        return Badge::duvidudStopped;
    return needsSetup ? Badge::needsSetup : Badge::none;
}

} // namespace velmor::MacMenuBarIconModel
