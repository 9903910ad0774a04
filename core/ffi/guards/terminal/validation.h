#pragma once

// The bounds of terminal records, and what an attachment's state asks of its output.

#include "ffi/guards/terminal/attachment_table.h"
#include "ffi/records.h"

#include <cstdint>
#include <string_view>

namespace velmor::core::ffi {

bool valid_geometry(std::uint32_t rows, std::uint32_t cols);

bool valid_viewport(const TerminalViewport& viewport);

/// Whether `catalog` is authoritative and shows this pane alive at this epoch.
bool can_resume(const CatalogSnapshot& catalog, std::string_view pane_id, std::uint64_t epoch);

/// Names the first rule that `output` breaks as the next output of `attempt`.
TerminalResult<> check_output(const AttachmentTable::Attempt& attempt,
                              const TerminalOutput& output);

} // namespace velmor::core::ffi
