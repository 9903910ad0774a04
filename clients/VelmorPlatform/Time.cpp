#include "VelmorPlatform/Time.h"

#include <ctime>

namespace velmor {

Instant continuousNow() {
    timespec time{};
    clock_gettime(CLOCK_BOOTTIME, &time);
    return Instant(std::chrono::seconds(time.tv_sec) + Duration(time.tv_nsec));
}

} // namespace velmor
