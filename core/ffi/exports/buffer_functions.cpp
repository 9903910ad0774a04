#include "velmor_core.h"

#include "ffi/exports/call_frame.h"

using namespace velmor::core::ffi;

CallBuffer velmor_core_buffer_alloc(uint64_t size, CallStatus* status) {
    return guard_panics(status, [&] { return OwnedBuffer::zeroed(size).release(); });
}

CallBuffer velmor_core_buffer_from_bytes(ByteView bytes, CallStatus* status) {
    return guard_panics(status, [&] {
        if (!bytes.data && bytes.len != 0)
            throw Panic("null ByteView had non-zero length");
        if (bytes.len < 0)
            throw Panic("byte length is negative or overflowed");
        return OwnedBuffer::copy_of({bytes.data, static_cast<std::size_t>(bytes.len)}).release();
    });
}

void velmor_core_buffer_free(CallBuffer buffer, CallStatus* status) {
    guard_panics(status, [&] { OwnedBuffer(buffer).check(); });
}

CallBuffer velmor_core_buffer_reserve(CallBuffer buffer, uint64_t additional, CallStatus* status) {
    return guard_panics(status, [&] {
        OwnedBuffer owned(buffer);
        owned.check();
        owned.reserve(additional);
        return owned.release();
    });
}
