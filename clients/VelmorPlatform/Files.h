#pragma once

#include "VelmorPlatform/FileDescriptor.h"

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

/// Whole-file operations. Paths and contents are plain strings of bytes. Whatever is created here
/// is for its owner alone: files have mode 0600 and folders 0700.
namespace velmor::Files {

template <class T = void>
using Result = std::expected<T, std::error_code>;

/// `folder` and `name` with exactly one slash between them.
std::string join(std::string_view folder, std::string_view name);

/// The last component of a path, trailing slashes aside; "/" for the root.
std::string_view lastComponent(std::string_view path);

/// The path without its last component.
std::string parent(std::string_view path);

/// Whether something is there, following symbolic links.
bool exists(const std::string& path);

/// What `read` fails with when the path names something other than a plain file, or a file longer
/// than it may be: a damaged file, which the caller treats as one whose content makes no sense.
inline constexpr std::errc damaged = std::errc::bad_message;

/// The whole content of a plain file of at most `mostBytes` bytes. It never waits: a pipe or a
/// device put in the file's place fails with `damaged`, as does a longer file.
Result<std::string> read(const std::string& path, std::size_t mostBytes);

/// Creates the folder and any that are missing above it.
Result<> createFolders(const std::string& path);

/// Creates the file's folder if need be, and replaces the file in one step: after a failure or a
/// crash it has its old or its new content. Success means that the new content is on the disk. The
/// content is written into a sibling whose name is a dot, the file's name, a dot and six random
/// characters; a writer that dies may leave it behind.
Result<> writeAtomically(const std::string& path, std::string_view content);

/// The same, but fails with `std::errc::file_exists` rather than replace a file.
Result<> createAtomically(const std::string& path, std::string_view content);

/// Holds off every other holder of the folder's lock, in this process or another, until the
/// descriptor is closed: for a change that reads a file of the folder and then replaces it. It is
/// advisory, and waits as long as the lock is held. Fails when the folder can't be opened.
Result<FileDescriptor> lockFolder(const std::string& path);

/// Makes the names in a folder durable: those that were added, replaced or removed.
Result<> syncFolder(const std::string& path);

/// Removes a file or a symbolic link. One that isn't there counts as removed.
Result<> remove(const std::string& path);

Result<> rename(const std::string& from, const std::string& to);

} // namespace velmor::Files
