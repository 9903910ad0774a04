#include "ffi/guards/terminal/validation.h"

#include <algorithm>
#include <limits>

namespace velmor::core::ffi {
namespace {

constexpr std::uint32_t max_rows = 512;
constexpr std::uint32_t max_cols = 1024;
constexpr std::uint32_t max_cells = 262'144;
constexpr std::size_t max_output_bytes = 4 * 1024 * 1024;

} // namespace

bool valid_geometry(std::uint32_t rows, std::uint32_t cols) {
    return rows != 0 && rows <= max_rows && cols != 0 && cols <= max_cols &&
           rows * cols <= max_cells;
}

bool valid_viewport(const TerminalViewport& viewport) {
    return viewport.offset_from_bottom <= viewport.max_offset_from_bottom &&
           viewport.viewport_rows != 0 && viewport.viewport_rows <= max_rows;
}

bool can_resume(const CatalogSnapshot& catalog, std::string_view pane_id, std::uint64_t epoch) {
    const bool running = catalog.tamlo && catalog.tamlo->state &&
                         std::holds_alternative<TamloStateValue::Running>(*catalog.tamlo->state);
    return catalog.snapshot_seq != 0 && !catalog.tamlo_stale && running &&
           std::ranges::any_of(catalog.panes, [&](const Pane& pane) {
               return pane.pane_id == pane_id && pane.epoch == epoch && !pane.exit;
           });
}

TerminalResult<> check_output(const AttachmentTable::Attempt& attempt,
                              const TerminalOutput& output) {
    using Error = TerminalAttachmentError;
    if (output.bytes.size() > max_output_bytes)
        return std::unexpected(Error::OutputTooLarge);
    if (!valid_geometry(output.rows, output.cols))
        return std::unexpected(Error::InvalidDimensions);
    if (attempt.phase == TerminalAttachmentPhase::Pending)
        return std::unexpected(Error::InvalidState);
    if (!attempt.is_live() && !output.full)
        return std::unexpected(Error::NonFullFirstOutput);
    const bool has_successor = output.sequence != std::numeric_limits<std::uint64_t>::max();
    if (output.sequence != attempt.next_output_sequence.value_or(output.sequence) || !has_successor)
        return std::unexpected(Error::NonContiguousSequence);
    return {};
}

} // namespace velmor::core::ffi
