#include "failing_allocation.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace {

thread_local bool fails_next = false;

} // namespace

void velmor::core::ffi::fail_next_allocation() {
    fails_next = true;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::exchange(fails_next, false) ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void* operator new(std::size_t size) {
    if (void* memory = operator new(size, std::nothrow))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
