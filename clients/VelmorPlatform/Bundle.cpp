#include "VelmorPlatform/Bundle.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Log.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

namespace velmor {
namespace {

constexpr Logger logger("app");
constexpr std::string_view moduleName = "VelmorKit_VelmorKit";
constexpr std::string_view executableFolder = "/Contents/MacOS";

bool isFolder(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

std::string withoutLinks(const std::string& path) {
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

} // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)) {
    const std::string contents = Files::join(path_, "Contents");
    resources_ = isFolder(contents) ? Files::join(contents, "Resources") : path_;
    info_ = PropertyList::read(Files::join(contents, "Info.plist")).value_or(PropertyList());
}

Bundle Bundle::containing(const std::string& executable) {
    std::string folder = Files::parent(executable);
    if (folder.ends_with(executableFolder))
        folder.resize(folder.size() - executableFolder.size());
    return Bundle(std::move(folder));
}

const Bundle& Bundle::main() {
    static const Bundle bundle = containing(QCoreApplication::applicationFilePath().toStdString());
    return bundle;
}

const std::optional<Bundle>& Bundle::module() {
    static const std::optional<Bundle> bundle = [] {
        // The library is linked into the executable, so the main bundle is also the library's.
        auto found = main().nestedBundle(moduleName);
        if (!found)
            logger.error("unable to find bundle named {}", moduleName);
        return found;
    }();
    return bundle;
}

std::string Bundle::location() const {
    const char* setting = std::getenv("VELMOR_ROOT");
    if (!setting || !*setting)
        return path_;
    const std::string root = Files::join(withoutLinks(setting), "");
    const std::string path = withoutLinks(path_);
    return path.starts_with(root) ? path.substr(root.size() - 1) : std::string();
}

std::optional<std::string> Bundle::executablePath() const {
    const auto name = infoString("CFBundleExecutable");
    if (!name)
        return std::nullopt;
    return Files::join(Files::join(path_, executableFolder), *name);
}

std::optional<std::string> Bundle::resourcePath(std::string_view name,
                                                std::string_view extension) const {
    std::string path = Files::join(resources_, name).append(".").append(extension);
    return Files::exists(path) ? std::optional(std::move(path)) : std::nullopt;
}

std::optional<Bundle> Bundle::nestedBundle(std::string_view name) const {
    for (const std::string& folder : {resources_, path_}) {
        if (std::string candidate = Files::join(folder, name) + ".bundle"; isFolder(candidate))
            return Bundle(std::move(candidate));
    }
    return std::nullopt;
}

} // namespace velmor
