#include "VelmorCoreFFI/Runtime/BufferAccess.h"

#include "VelmorCoreFFI/Runtime/CoreCall.h"
#include "VelmorCoreFFI/Runtime/FatalStop.h"

namespace velmor {

void throwInternalError(BindingInternalError::Kind kind) {
    throw BindingInternalError(kind);
}

std::int32_t interfaceLength(std::size_t size) {
    if (!std::in_range<std::int32_t>(size))
        fatalStop("A value is too long to pass to the core");
    return static_cast<std::int32_t>(size);
}

BufferWriter::~BufferWriter() {
    // What was never handed over goes back like a buffer that the core returned.
    const ReceivedBuffer unsent(buffer_);
}

void BufferWriter::reserve(std::size_t size) {
    if (buffer_.capacity - buffer_.len < size)
        buffer_ = reserveInCore(buffer_, size);
}

void BufferWriter::writeBytes(ByteSpan bytes) {
    if (bytes.empty())
        return;
    reserve(bytes.size());
    std::memcpy(buffer_.data + buffer_.len, bytes.data(), bytes.size());
    buffer_.len += bytes.size();
}

} // namespace velmor
