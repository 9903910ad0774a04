#include "VelmorCoreFFI/Errors.h"

namespace velmor {
namespace {

const char* describe(BindingInternalError::Kind kind) {
    using enum BindingInternalError::Kind;
    switch (kind) {
    case bufferOverflow:
        return "Reading the requested value would read past the end of the buffer";
    case incompleteData:
        return "The buffer still has data after lifting its containing value";
    case unexpectedOptionalTag:
        return "Unexpected optional tag; should be 0 or 1";
    case unexpectedEnumCase:
        return "Raw enum value doesn't match any cases";
    case unexpectedNullPointer:
        return "Raw pointer value was null";
    case unexpectedCallStatusCode:
        return "The call status code was unexpected";
    case unexpectedCallError:
        return "CALL_ERROR but no errorClass specified";
    case unexpectedStaleHandle:
        return "The object in the handle map has been dropped already";
    case corePanic:
        return "The core panicked";
    }
    std::unreachable();
}

} // namespace

std::string qualifiedName(FfiError code) {
    return std::string("VelmorCoreFFI.FfiError.").append(caseName(code));
}

std::string qualifiedName(TerminalAttachmentError code) {
    return std::string("VelmorCoreFFI.TerminalAttachmentError.").append(caseName(code));
}

BindingInternalError::BindingInternalError(Kind kind) : CoreCallError(describe(kind)), kind(kind) {}

BindingInternalError::BindingInternalError(std::string panicMessage)
    : CoreCallError(std::move(panicMessage)), kind(Kind::corePanic) {}

} // namespace velmor
