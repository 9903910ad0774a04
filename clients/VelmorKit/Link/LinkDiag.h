#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velmor {

/// The diagnostic trail of the host links, which a user can hand over after a connection problem:
/// a line for each step of discovery, dialing and the relay, and for each frame that a session
/// routes other than the catalog, pictures and attention.
namespace LinkDiag {

/// Where the trail goes besides the log. An embedding application is quiet unless it asks: the
/// lines reach its log sink at debug level (standard error with VELMOR_LOG=debug) and nothing
/// else.
struct Outputs {
    /// Each line as "[host-link] " and the message, on standard error as it is logged.
    bool standardError = false;
    /// "hostlink-diagnostics.log" in the user's Documents folder, emptied by the first line of each
    /// launch.
    bool file = false;
};

/// Takes effect from the next line on. Safe on any thread.
void setOutputs(Outputs outputs);

/// Writes the message to the log at debug level, and to the outputs that are on with each control
/// character made a blank, as the log shows it on standard error. Returns at once; the file is
/// written a moment later. Safe on any thread.
void log(std::string_view message);

/// Writes the message as `log` does, but to the log at warning level, which reaches standard error
/// and an embedding application's sink however quiet the trail is. For what keeps the link from
/// working.
void warn(std::string_view message);

/// Whether a line reaches anything: an output that is on, or the log's debug entries. A line that
/// is costly to make is made only then.
bool hasOutputs();

} // namespace LinkDiag

/// A file of time-stamped lines that is written on a thread of its own. The first line replaces
/// what the file held. Once the file passes `mostBytes`, only the newer half of its lines is kept.
/// Errors are ignored, and a missing folder is not created.
class LinkDiagFile {
public:
    /// A frame's line each for hours of a busy terminal, and still small enough to mail.
    static constexpr std::size_t defaultMostBytes = 4 * 1024 * 1024;

    explicit LinkDiagFile(std::string path, std::size_t mostBytes = defaultMostBytes);

    /// Waits until every line has been written.
    ~LinkDiagFile();

    /// Returns at once. A line is dropped when thousands are still waiting for the disk.
    void append(std::string_view message);

private:
    class Writer;
    std::unique_ptr<Writer> writer_;
};

} // namespace velmor
