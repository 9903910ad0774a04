#pragma once

#include "base/bytes.h"
#include "velmor_core.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>

namespace velmor::core::ffi {

/// A `CallBuffer` while it belongs to the core: growable bytes whose storage crosses the interface
/// without a copy. Running out of memory stops the process.
class OwnedBuffer {
public:
    /// The most that a buffer holds, 128 TiB (2^47). On x86-64 that is all the address space that
    /// Linux gives a process unless it asks for more, with five-level paging too, so no allocator
    /// could meet a larger size; a 64-bit Arm kernel may give twice as much, which no call comes
    /// near either. A larger size is refused as a capacity overflow, like one beyond the largest
    /// integer, before any allocator is asked.
    static constexpr std::uint64_t max_capacity = std::uint64_t{1} << 47;

    OwnedBuffer() = default;
    /// Takes `buffer` over unchecked. One that breaks the invariants is never read or released.
    explicit OwnedBuffer(CallBuffer buffer) noexcept : buffer_(buffer) {}
    OwnedBuffer(OwnedBuffer&& other) noexcept : buffer_(std::exchange(other.buffer_, {})) {}
    ~OwnedBuffer();

    static OwnedBuffer zeroed(std::uint64_t size);
    static OwnedBuffer copy_of(ByteSpan bytes);

    /// Panics with the invariant that the buffer breaks, if any. Call it before anything else on a
    /// buffer from outside.
    void check() const;

    ByteSpan bytes() const { return {buffer_.data, buffer_.len}; }

    /// Makes room for `additional` more bytes. Panics when that would pass `max_capacity`.
    void reserve(std::uint64_t additional) {
        if (buffer_.capacity - buffer_.len < additional) [[unlikely]]
            grow(additional);
    }

    /// Appends the bytes of a number as they lie in memory.
    template <std::integral T>
    void append(T value) {
        reserve(sizeof value);
        std::memcpy(buffer_.data + buffer_.len, &value, sizeof value);
        buffer_.len += sizeof value;
    }

    void append(const void* data, std::size_t size) {
        if (size == 0)
            return;
        reserve(size);
        std::memcpy(buffer_.data + buffer_.len, data, size);
        buffer_.len += size;
    }

    /// Hands the storage to the caller. Its `data` is never null.
    CallBuffer release() noexcept;

private:
    void grow(std::uint64_t additional);

    CallBuffer buffer_{};
};

} // namespace velmor::core::ffi
