#include "VelmorKit/Mac/Service/MacCLILink.h"

#include "VelmorKit/Mac/Service/ShellWord.h"
#include "VelmorPlatform/Random.h"

#include <filesystem>

namespace velmor {
namespace {

namespace fs = std::filesystem;

/// Goes by the path alone, so that it also knows a bundle that has been moved or deleted.
bool isServiceOfABundle(const std::string& path) {
    return fs::path(path).lexically_normal().string().ends_with(".app/Contents/MacOS/duvidud");
}

} // namespace

MacCLILink::MacCLILink(std::string_view home, std::string executable)
    : path_(Files::join(home, ".local/bin/duvidud")), executable_(std::move(executable)) {}

MacCLILinkOutcome MacCLILink::repair() const {
    const auto current = destination();
    if (current == executable_)
        return MacCLILinkOutcome::AlreadyLinked{};

    // The folder is on the user's path: whoever could write there could run anything as the user.
    std::ignore = Files::createFolders(Files::parent(path_));
    const bool made = current && isServiceOfABundle(*current) ? replaceLink() : createLink();
    if (!made)
        return MacCLILinkOutcome::LeftUntouched{path_, "rm " + shellWord(path_)};
    return MacCLILinkOutcome::Repaired{};
}

bool MacCLILink::createLink() const {
    // This fails if anything holds the place.
    std::error_code error;
    fs::create_symlink(executable_, path_, error);
    if (error)
        return false;
    std::ignore = Files::syncFolder(Files::parent(path_));
    return true;
}

bool MacCLILink::replaceLink() const {
    // The new link takes the old one's place in one step, so that one of them is always there.
    const std::string folder = Files::parent(path_);
    const std::string sibling = Files::join(folder, ".duvidud-" + randomUUID());
    std::error_code error;
    fs::create_symlink(executable_, sibling, error);
    if (error)
        return false;
    if (!Files::rename(sibling, path_)) {
        std::ignore = Files::remove(sibling);
        return false;
    }
    std::ignore = Files::syncFolder(folder);
    return true;
}

Files::Result<> MacCLILink::remove() const {
    return targetsExecutable() ? Files::remove(path_) : Files::Result<>();
}

std::optional<std::string> MacCLILink::destination() const {
    std::error_code error;
    const fs::path target = fs::read_symlink(path_, error);
    if (error)
        return std::nullopt;
    if (target.is_absolute())
        return target.string();
    return (Files::parent(path_) / target).lexically_normal().string();
}

} // namespace velmor
