#include "VelmorCoreFFI/Runtime/CoreCall.h"

#include "VelmorCoreFFI/Runtime/BufferAccess.h"
#include "VelmorCoreFFI/Runtime/Utf8.h"

namespace velmor {
namespace {

/// Reserved for asynchronous calls, of which the interface has none.
constexpr std::int8_t callCancelled = 3;

template <class Call>
auto callOrStop(Call call, std::source_location place = std::source_location::current()) {
    return orStop([&] { return makeCoreCall(call); }, place);
}

void freeBuffer(CallBuffer buffer) {
    callOrStop([&](CallStatus* status) { velmor_core_buffer_free(buffer, status); });
}

[[noreturn]] void raisePanic(CallBuffer buffer) {
    const ReceivedBuffer message(buffer);
    if (buffer.len == 0)
        throw BindingInternalError(BindingInternalError::Kind::corePanic);
    throw BindingInternalError(message.text());
}

} // namespace

void raiseCallFailure(const CallStatus& status, ErrorConverter errorConverter) {
    switch (status.code) {
    case VELMOR_CALL_ERROR:
        if (errorConverter)
            errorConverter(status.error_buf);
        freeBuffer(status.error_buf);
        throw BindingInternalError(BindingInternalError::Kind::unexpectedCallError);
    case VELMOR_CALL_PANIC:
        raisePanic(status.error_buf);
    case callCancelled:
        fatalStop("Cancellation not supported yet");
    default:
        // Nothing says what the buffer holds under an unknown code, so it is left alone.
        throw BindingInternalError(BindingInternalError::Kind::unexpectedCallStatusCode);
    }
}

ReceivedBuffer::~ReceivedBuffer() {
    if (buffer_.data)
        freeBuffer(buffer_);
}

std::string ReceivedBuffer::text() const {
    return wellFormedUtf8({reinterpret_cast<const char*>(bytes().data()), bytes().size()});
}

CallBuffer copyToCore(ByteSpan bytes) {
    const ByteView view{interfaceLength(bytes.size()), bytes.data()};
    return callOrStop(
        [&](CallStatus* status) { return velmor_core_buffer_from_bytes(view, status); });
}

std::uint64_t cloneReference(std::uint64_t (*clone)(std::uint64_t, CallStatus*),
                             std::uint64_t handle) {
    if (handle == 0)
        fatalStop("The wrapper owns no core object");
    return callOrStop([&](CallStatus* status) { return clone(handle, status); });
}

void releaseReference(void (*release)(std::uint64_t, CallStatus*), std::uint64_t handle) {
    if (handle != 0)
        callOrStop([&](CallStatus* status) { release(handle, status); });
}

} // namespace velmor
