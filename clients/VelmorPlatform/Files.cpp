#include "VelmorPlatform/Files.h"

#include "VelmorPlatform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fmt/core.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace velmor::Files {
namespace {

std::unexpected<std::error_code> lastError() {
    return std::unexpected(std::error_code(errno, std::generic_category()));
}

Result<> check(bool succeeded) {
    return succeeded ? Result<>() : lastError();
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

Result<> writeAndSync(const FileDescriptor& file, std::string_view content) {
    while (!content.empty()) {
        const ssize_t count =
            TEMP_FAILURE_RETRY(::write(file.get(), content.data(), content.size()));
        if (count < 0)
            return lastError();
        content.remove_prefix(count);
    }
    return check(::fsync(file.get()) == 0);
}

/// Writes a temporary sibling of `path`, gives it that name with `publish`, and makes the name as
/// durable as the content.
Result<> writeThroughSibling(const std::string& path, std::string_view content,
                             int (*publish)(const char*, const char*)) {
    const std::string folder = parent(path);
    if (auto created = createFolders(folder); !created)
        return created;

    // Named after the file, so that a store can tell what a writer that died left of its own.
    constexpr std::string_view unique = ".XXXXXX";
    const std::string_view name = lastComponent(path).substr(0, NAME_MAX - 1 - unique.size());
    std::string temporary = join(folder, fmt::format(".{}{}", name, unique));
    const FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        return lastError();
    Result<> result = writeAndSync(file, content);
    if (result)
        result = check(publish(temporary.c_str(), path.c_str()) == 0);
    ::unlink(temporary.c_str());
    return result ? syncFolder(folder) : result;
}

} // namespace

std::string join(std::string_view folder, std::string_view name) {
    std::string path(withoutTrailingSlashes(folder));
    if (!path.ends_with('/'))
        path += '/';
    while (name.starts_with('/'))
        name.remove_prefix(1);
    return path.append(name);
}

std::string_view lastComponent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    return path == "/" ? path : path.substr(path.rfind('/') + 1);
}

std::string parent(std::string_view path) {
    path = withoutTrailingSlashes(path);
    const std::size_t slash = path.rfind('/');
    return std::string(
        slash == std::string_view::npos ? "." : withoutTrailingSlashes(path.substr(0, slash + 1)));
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

Result<std::string> read(const std::string& path, std::size_t mostBytes) {
    // Opening a pipe for reading would otherwise wait for a writer.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file)
        return lastError();
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return lastError();
    if (!S_ISREG(status.st_mode))
        return std::unexpected(std::make_error_code(damaged));
    std::string content;
    std::array<char, 65536> chunk;
    while (const ssize_t count =
               TEMP_FAILURE_RETRY(::read(file.get(), chunk.data(), chunk.size()))) {
        if (count < 0)
            return lastError();
        // The size that the file reports is not trusted: the system's own files report none.
        if (std::size_t(count) > mostBytes - content.size())
            return std::unexpected(std::make_error_code(damaged));
        content.append(chunk.data(), count);
    }
    return content;
}

Result<> createFolders(const std::string& path) {
    const auto create = [&] { return check(::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST); };
    const Result<> result = create();
    if (result || result.error() != std::errc::no_such_file_or_directory || parent(path) == path)
        return result;
    const Result<> above = createFolders(parent(path));
    return above ? create() : above;
}

Result<> writeAtomically(const std::string& path, std::string_view content) {
    return writeThroughSibling(path, content, ::rename);
}

Result<> createAtomically(const std::string& path, std::string_view content) {
    return writeThroughSibling(path, content, ::link);
}

Result<FileDescriptor> lockFolder(const std::string& path) {
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || TEMP_FAILURE_RETRY(::flock(folder.get(), LOCK_EX)) != 0)
        return lastError();
    return folder;
}

Result<> syncFolder(const std::string& path) {
    const FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return check(folder && ::fsync(folder.get()) == 0);
}

Result<> remove(const std::string& path) {
    return check(::unlink(path.c_str()) == 0 || errno == ENOENT);
}

Result<> rename(const std::string& from, const std::string& to) {
    return check(::rename(from.c_str(), to.c_str()) == 0);
}

} // namespace velmor::Files
