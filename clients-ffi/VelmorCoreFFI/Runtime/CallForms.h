#pragma once

// The two forms that the generated wrappers take. In both, `call` lowers the arguments and calls
// the export with the status it is given.

#include "VelmorCoreFFI/Runtime/Converters.h"
#include "VelmorCoreFFI/Runtime/Utf8.h"

namespace velmor {

template <class Result, class Call>
Result callAndLift(Call call, ErrorConverter errorConverter) {
    if constexpr (std::is_void_v<Result>)
        makeCoreCall(call, errorConverter);
    else
        return FfiConverter<Result>::lift(makeCoreCall(call, errorConverter));
}

/// For an operation with an error type. Every failure reaches the caller.
template <class Result, class Code, class Call>
Result throwingCall(Call call) {
    return callAndLift<Result>(
        call, [](CallBuffer error) { throw CoreError<Code>(FfiConverter<Code>::lift(error)); });
}

/// For an operation without one. Any failure stops the process.
template <class Result, class Call>
Result plainCall(Call call, std::source_location place = std::source_location::current()) {
    return orStop([&] { return callAndLift<Result>(call, nullptr); }, place);
}

/// Refuses a text whose meaning a repair would change.
template <class Code>
void requireUtf8(std::string_view text, Code refusal) {
    if (!isWellFormedUtf8(text))
        throw CoreError<Code>(refusal);
}

} // namespace velmor
