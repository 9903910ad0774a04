#include "VelmorKit/Common/HostPictureCache.h"

#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Text.h"

#include <QChar>

#include <algorithm>
#include <filesystem>

namespace velmor {
namespace {

constexpr std::string_view namePrefix = "host-";
constexpr std::string_view nameSuffix = ".png";

/// Keeps letters, numbers and hyphens, so that no id can name a file in another folder.
std::string fileName(std::string_view hostId) {
    std::string name(namePrefix);
    for (const std::string_view character : Text::characters(hostId)) {
        const bool isKept =
            character == "-" || QChar::isLetterOrNumber(Text::scalars(character).front());
        // A few letters join the next scalar, whatever it is, into one character.
        if (isKept && !character.contains('/'))
            name += character;
    }
    return name.append(nameSuffix);
}

} // namespace

std::string HostPictureCache::defaultDirectory() {
    return Files::join(Folders::data(), "Velmor");
}

HostPictureCache::HostPictureCache(std::optional<std::string> directory)
    : directory_(directory ? std::move(*directory) : defaultDirectory()) {}

std::optional<Bytes> HostPictureCache::picture(std::string_view hostId) const {
    const std::lock_guard lock(lock_);
    const auto content = Files::read(pathFor(hostId), maxImageBytes);
    return content ? std::optional(toBytes(*content)) : std::nullopt;
}

std::optional<Bytes> HostPictureCache::cachedImageHash(std::string_view hostId) const {
    const auto png = picture(hostId);
    return png ? std::optional(sha256(*png)) : std::nullopt;
}

bool HostPictureCache::store(ByteSpan png, ByteSpan expectedSha256, std::string_view hostId) {
    if (png.size() > maxImageBytes || !std::ranges::equal(sha256(png), expectedSha256))
        return false;
    const std::lock_guard lock(lock_);
    const std::string path = pathFor(hostId);
    if (Files::writeAtomically(path, textOf(png)))
        return true;
    // What is left is a picture that the host no longer offers.
    std::ignore = Files::remove(path);
    return false;
}

void HostPictureCache::delete_(std::string_view hostId) {
    const std::lock_guard lock(lock_);
    std::ignore = Files::remove(pathFor(hostId));
}

void HostPictureCache::pruneAllExcept(const std::set<std::string>& hostIds) {
    std::set<std::string> kept;
    std::ranges::transform(hostIds, std::inserter(kept, kept.end()), fileName);

    const std::lock_guard lock(lock_);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory_, error), end; entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (name.starts_with(namePrefix) && name.ends_with(nameSuffix) && !kept.contains(name))
            std::ignore = Files::remove(entry->path());
    }
}

std::string HostPictureCache::pathFor(std::string_view hostId) const {
    return Files::join(directory_, fileName(hostId));
}

} // namespace velmor
