#pragma once

namespace velmor::core::ffi {

/// Makes this thread's next `new` throw.
void fail_next_allocation();

} // namespace velmor::core::ffi
