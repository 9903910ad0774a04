#include "ffi/exports/owned_buffer.h"

#include "ffi/exports/panic.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace velmor::core::ffi {
namespace {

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
    if (additional > OwnedBuffer::max_capacity || used > OwnedBuffer::max_capacity - additional)
        throw Panic("capacity overflow");
}

std::uint8_t* allocated(void* storage) {
    if (!storage)
        std::abort();
    return static_cast<std::uint8_t*>(storage);
}

/// Storage of released buffers that the thread keeps for the next ones. Terminal output and file
/// chunks cross the interface several times each, in buffers of about one size; taking those from
/// the allocator and handing them back each time makes it return their pages to the system and
/// fault them in again. Small buffers are cheap to allocate and are not kept, nor are the rare
/// large ones.
class SpareStorage {
public:
    static constexpr std::uint64_t min_capacity = 4096;
    static constexpr std::uint64_t max_capacity = 256 * 1024;

    SpareStorage() = default;
    SpareStorage(const SpareStorage&) = delete;
    SpareStorage& operator=(const SpareStorage&) = delete;

    ~SpareStorage() {
        for (Slot& slot : slots_)
            std::free(std::exchange(slot, {}).data);
    }

    /// The smallest storage kept for at least `size` bytes, or null.
    std::uint8_t* take(std::uint64_t size) {
        if (size < min_capacity || size > max_capacity)
            return nullptr;
        Slot* best = nullptr;
        for (Slot& slot : slots_) {
            if (slot.capacity >= size && (!best || slot.capacity < best->capacity))
                best = &slot;
        }
        return best ? std::exchange(*best, {}).data : nullptr;
    }

    /// Keeps `data` in place of the smallest storage kept, if that is smaller. Gives what the
    /// caller must free.
    void* keep(std::uint8_t* data, std::uint64_t capacity) {
        if (capacity < min_capacity || capacity > max_capacity)
            return data;
        Slot* smallest = std::ranges::min_element(slots_, {}, &Slot::capacity);
        if (smallest->capacity >= capacity)
            return data;
        return std::exchange(*smallest, {data, capacity}).data;
    }

private:
    struct Slot {
        std::uint8_t* data = nullptr;
        std::uint64_t capacity = 0;
    };

    /// As many as one call holds at once: its argument, its result and those of the call before.
    std::array<Slot, 4> slots_{};
};

thread_local SpareStorage spare_storage;

/// An empty buffer whose capacity is `size`. Spare storage may have more room, but the buffer
/// claims only what was asked for, so that a caller sees the capacity that it would have had.
CallBuffer storage_for(std::uint64_t size) {
    std::uint8_t* data = spare_storage.take(size);
    return {size, 0, data ? data : allocated(std::malloc(size))};
}

} // namespace

OwnedBuffer::~OwnedBuffer() {
    if (buffer_.capacity != 0 && !broken_invariant(buffer_))
        std::free(spare_storage.keep(buffer_.data, buffer_.capacity));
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
    OwnedBuffer copy(storage_for(bytes.size()));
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
    // Doubling stops at the largest buffer, so that growing never asks for more than a caller
    // could have asked for at once.
    const auto doubled =
        std::min(std::max(2 * buffer_.capacity, min_grown_capacity), OwnedBuffer::max_capacity);
    const auto capacity = std::max(buffer_.len + additional, doubled);
    if (buffer_.capacity == 0)
        buffer_.data = storage_for(capacity).data;
    else
        buffer_.data = allocated(std::realloc(buffer_.data, capacity));
    buffer_.capacity = capacity;
}

} // namespace velmor::core::ffi
