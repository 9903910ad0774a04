#include "VelmorCoreFFI/Runtime/BufferAccess.h"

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

void BufferWriter::writeBytes(ByteSpan bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

} // namespace velmor
