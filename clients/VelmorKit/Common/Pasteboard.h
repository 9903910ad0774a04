#pragma once

#include <string>

namespace velmor {

/// Where a copy action puts its text. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    /// Replaces what the pasteboard holds with `text`, as plain text.
    virtual void setString(const std::string& text) = 0;
};

/// The system's clipboard; needs the application's GUI to be running.
Pasteboard& systemPasteboard();

/// Replaces what the system clipboard holds with `text`, as plain text.
void copyToPasteboard(const std::string& text);

} // namespace velmor
