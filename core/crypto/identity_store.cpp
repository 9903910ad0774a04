#include "crypto/identity_store.h"

#include "base/utf8.h"

#include <fmt/core.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::core::crypto {
namespace {

namespace fs = std::filesystem;

constexpr mode_t owner_only = S_IRUSR | S_IWUSR;

/// With the process id, this keeps the temporary files of concurrent stores apart.
std::atomic<std::uint64_t> TEMP_FILE_COUNTER = 0;

std::unexpected<VelmorError> io_failure(int code = errno) {
    return fail({.kind = VelmorError::Io, .io = static_cast<std::errc>(code)});
}

class OpenFile {
public:
    OpenFile(const fs::path& path, int flags)
        : descriptor_(::open(path.c_str(), flags | O_CLOEXEC, owner_only)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (is_open())
            ::close(descriptor_);
    }

    bool is_open() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }

    /// Calls `read` or `write` until all of `bytes` has been moved.
    Result<> transfer(auto call, auto bytes) const {
        while (!bytes.empty()) {
            const ssize_t moved = call(descriptor_, bytes.data(), bytes.size());
            if (moved > 0)
                bytes = bytes.subspan(static_cast<std::size_t>(moved));
            else if (moved == 0 || errno != EINTR)
                return io_failure(moved == 0 ? EIO : errno);
        }
        return {};
    }

private:
    int descriptor_;
};

/// Makes the folder and those missing above it for the owner alone, whatever the umask: from a
/// folder that others may write, they could remove the key, and a new identity would be made in
/// its place. Gives the error number, or 0.
int make_folders(const fs::path& folder) {
    const auto make = [&] { return ::mkdir(folder.c_str(), S_IRWXU) == 0 || errno == EEXIST; };
    if (make())
        return 0;
    if (errno != ENOENT || folder.parent_path() == folder || folder.parent_path().empty())
        return errno;
    if (const int above = make_folders(folder.parent_path()); above != 0)
        return above;
    return make() ? 0 : errno;
}

/// The system would stop at a zero byte and so act on another file than the one that was named.
bool is_nameable(std::string_view path) {
    return !path.contains('\0');
}

Result<> commit(const OpenFile& file, ByteSpan contents, const fs::path& temporary,
                const fs::path& path) {
    VELMOR_TRY(file.transfer(::write, contents));
    if (::fsync(file.descriptor()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
        return io_failure();
    const OpenFile folder(temporary.parent_path(), O_RDONLY | O_DIRECTORY);
    if (!folder.is_open() || ::fsync(folder.descriptor()) != 0)
        return io_failure();
    return {};
}

} // namespace

Result<std::optional<IdentityKeyMaterial>> FileIdentityKeyStore::load() const {
    if (!is_nameable(path_))
        return io_failure(EINVAL);
    // Opening a pipe for reading would otherwise wait for a writer.
    const OpenFile file(path_, O_RDONLY | O_NONBLOCK);
    if (!file.is_open() && errno == ENOENT)
        return std::nullopt;
    struct stat status {};
    if (!file.is_open() || ::fstat(file.descriptor(), &status) != 0)
        return io_failure();
    if (!S_ISREG(status.st_mode))
        return fail(VelmorError::InvalidIdentityKeyMaterial);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return fail(VelmorError::IdentityFilePermissions);
    if (std::cmp_not_equal(status.st_size, p256::scalar_size))
        return fail(VelmorError::InvalidIdentityKeyMaterial);

    SecretBytes contents{Bytes(p256::scalar_size)};
    VELMOR_TRY(file.transfer(::read, contents.writable()));
    auto material = IdentityKeyMaterial::from_bytes(std::move(contents));
    VELMOR_TRY(material);
    return std::move(*material);
}

Result<> FileIdentityKeyStore::store(const IdentityKeyMaterial& material) const {
    if (!is_nameable(path_))
        return io_failure(EINVAL);
    const fs::path path(path_);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int error = make_folders(folder); error != 0)
        return io_failure(error);
    const std::string name = with_replacement_characters(path.filename().native());
    if (name.empty() || name == "." || name == "..")
        return io_failure(EINVAL);

    const fs::path temporary =
        folder / fmt::format(".{}.{}.{}.tmp", name, ::getpid(), TEMP_FILE_COUNTER++);
    const OpenFile file(temporary, O_WRONLY | O_CREAT | O_EXCL);
    if (!file.is_open())
        return io_failure();
    const Result<> committed = commit(file, material.bytes(), temporary, path);
    if (!committed)
        ::unlink(temporary.c_str());
    return committed;
}

} // namespace velmor::core::crypto
