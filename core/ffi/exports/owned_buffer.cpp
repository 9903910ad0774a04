#include "ffi/exports/owned_buffer.h"

#include "ffi/exports/panic.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace velmor::core::ffi {
namespace {

constexpr std::uint64_t max_capacity = std::numeric_limits<std::int64_t>::max();

/// Most results fit, so they are written with one allocation.
constexpr std::uint64_t min_grown_capacity = 256;

/// What an empty buffer points at. Nobody reads, writes or releases it.
std::uint8_t no_storage;

const char* broken_invariant(const CallBuffer& buffer) {
    if (!buffer.data && buffer.capacity != 0)
        return "null CallBuffer had non-zero capacity";
    if (!buffer.data && buffer.len != 0)
        return "null CallBuffer had non-zero length";
    if (buffer.len > buffer.capacity)
        return "CallBuffer length exceeds capacity";
    return nullptr;
}

void check_capacity(std::uint64_t used, std::uint64_t additional) {
    if (additional > max_capacity || used > max_capacity - additional)
        throw Panic("capacity overflow");
}

std::uint8_t* allocated(void* storage) {
    if (!storage)
        std::abort();
    return static_cast<std::uint8_t*>(storage);
}

} // namespace

OwnedBuffer::~OwnedBuffer() {
    if (buffer_.capacity != 0 && !broken_invariant(buffer_))
        std::free(buffer_.data);
}

OwnedBuffer OwnedBuffer::zeroed(std::uint64_t size) {
    if (size == 0)
        return {};
    check_capacity(0, size);
    return OwnedBuffer({size, size, allocated(std::calloc(size, 1))});
}

OwnedBuffer OwnedBuffer::copy_of(ByteSpan bytes) {
    if (bytes.empty())
        return {};
    OwnedBuffer copy({bytes.size(), 0, allocated(std::malloc(bytes.size()))});
    copy.append(bytes.data(), bytes.size());
    return copy;
}

void OwnedBuffer::check() const {
    if (const char* invariant = broken_invariant(buffer_))
        throw Panic(invariant);
}

CallBuffer OwnedBuffer::release() noexcept {
    if (!buffer_.data)
        buffer_.data = &no_storage;
    return std::exchange(buffer_, {});
}

void OwnedBuffer::grow(std::uint64_t additional) {
    check_capacity(buffer_.len, additional);
    const auto capacity =
        std::max({buffer_.len + additional, 2 * buffer_.capacity, min_grown_capacity});
    buffer_.data = allocated(std::realloc(buffer_.capacity ? buffer_.data : nullptr, capacity));
    buffer_.capacity = capacity;
}

} // namespace velmor::core::ffi
