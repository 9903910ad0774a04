#pragma once

#include <cstddef>
#include <fstream>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime, which GCC ships without this header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velmor::testing {

/// Past this much growth of the process, a flood has found memory that nothing bounds.
inline constexpr std::size_t floodGrowthBound = 256 << 20;

/// The memory that the process holds now, in bytes. The address sanitizer keeps freed memory
/// aside for a while, so under it this counts what is allocated and not yet freed.
inline std::size_t residentBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

/// How much the process has grown since it held `before`; nothing when it has given memory back
/// meanwhile, which a plain difference would read as growth past any bound.
inline std::size_t growthSince(std::size_t before) {
    const std::size_t now = residentBytes();
    return now > before ? now - before : 0;
}

/// The bytes that the process has allocated and not freed, on every thread: what the objects alive
/// now hold, whatever the allocator keeps for later.
inline std::size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 totals = mallinfo2();
    return totals.uordblks + totals.hblkhd;
#endif
}

} // namespace velmor::testing
