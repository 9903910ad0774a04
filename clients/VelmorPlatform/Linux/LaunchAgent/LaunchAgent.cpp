#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"

namespace velmor {
namespace {

std::unexpected<SystemError> failure(std::error_code cause, std::string_view what) {
    return std::unexpected(SystemError::causedBy(cause, "launch_agent", what));
}

} // namespace

LaunchAgent::LaunchAgent(const Bundle& bundle, std::string_view plistName)
    : bundlePath_(bundle.path()),
      plistPath_(Files::join(Files::join(bundlePath_, "Contents/Library/LaunchAgents"), plistName)),
      job_(plistName.substr(0, plistName.rfind('.'))) {}

LoginItemStatus LaunchAgent::status() const {
    if (job_.isLoaded())
        return LoginItemStatus::enabled;
    return Files::exists(plistPath_) ? LoginItemStatus::notRegistered : LoginItemStatus::notFound;
}

SystemResult<> LaunchAgent::register_() {
    const PropertyList description = PropertyList::read(plistPath_).value_or(PropertyList());
    const auto bundleProgram = description.string("BundleProgram");
    if (!bundleProgram) {
        const bool exists = Files::exists(plistPath_);
        return failure(std::make_error_code(exists ? std::errc::invalid_argument
                                                   : std::errc::no_such_file_or_directory),
                       "could not read the launch agent's property list");
    }
    const std::string program = Files::join(bundlePath_, *bundleProgram);
    std::vector<std::string> arguments = description.strings("ProgramArguments");
    if (arguments.empty())
        arguments = {program};

    if (const auto loaded = job_.load(program, std::move(arguments)); !loaded)
        return failure(loaded.error(), "could not start the launch agent");
    return {};
}

SystemResult<> LaunchAgent::unregister() {
    if (const auto unloaded = job_.unload(); !unloaded)
        return failure(unloaded.error(), "could not remove the launch agent");
    return {};
}

} // namespace velmor
