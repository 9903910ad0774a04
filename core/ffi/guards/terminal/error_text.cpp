#include "ffi/guards/terminal/error_text.h"

#include <utility>

namespace velmor::core::ffi {

std::string_view to_string(TerminalAttachmentError error) {
    using enum TerminalAttachmentError;
    switch (error) {
    case InvalidDimensions:
        return "invalid terminal dimensions";
    case InvalidAttachmentId:
        return "invalid attachment id";
    case WrongRoute:
        return "terminal route does not match";
    case InvalidState:
        return "invalid terminal attachment state";
    case NonFullFirstOutput:
        return "first terminal output is not full";
    case NonContiguousSequence:
        return "terminal output sequence is not contiguous";
    case TerminalEnded:
        return "terminal has ended";
    case ConsumedIdLimit:
        return "consumed attachment id limit reached";
    case ActiveAttachmentLimit:
        return "active terminal attachment limit reached";
    case WrongRequestSequence:
        return "terminal request sequence does not match";
    case OutputTooLarge:
        return "terminal output is too large";
    case InputTooLarge:
        return "terminal input is too large";
    case InvalidScroll:
        return "terminal scroll is out of range";
    case EndReasonTooLong:
        return "terminal end reason is too large";
    }
    std::unreachable();
}

} // namespace velmor::core::ffi
