#pragma once

#include "wire/messages.h"

namespace velmor::bench {

/// A catalog of 200 panes, in 100 tabs of 20 workspaces.
core::wire::Frame catalog_frame();

/// A chat page of 100 items: questions, tool calls and answers.
core::wire::Frame chat_page_frame();

/// 200 bytes of terminal output.
core::wire::Frame terminal_output_frame();

} // namespace velmor::bench
