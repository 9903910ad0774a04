#include "DuviduDesign/HapticsSingleton.h"

namespace velmor {

void HapticsSingleton::play(int event) {
    if (event < 0 || event > static_cast<int>(HapticEvent::pillFailed))
        return;
    player_(feedback(static_cast<HapticEvent>(event)));
    Q_EMIT played(event);
}

} // namespace velmor
