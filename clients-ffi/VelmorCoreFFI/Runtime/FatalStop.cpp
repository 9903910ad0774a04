#include "VelmorCoreFFI/Runtime/FatalStop.h"

#include <cstdio>
#include <cstdlib>

namespace velmor {

void fatalStop(const char* message, std::source_location place) {
    std::fprintf(stderr, "%s:%u: %s: Fatal error: %s\n", place.file_name(), place.line(),
                 place.function_name(), message);
    std::abort();
}

} // namespace velmor
