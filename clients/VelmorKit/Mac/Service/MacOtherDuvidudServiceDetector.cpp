#include "VelmorKit/Mac/Service/MacOtherDuvidudServiceDetector.h"

#include "VelmorKit/Mac/Service/ShellWord.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/LaunchAgentTool.h"

namespace velmor::MacOtherDuvidudServiceDetector {
namespace {

std::string plistPath(std::string_view home, std::string_view label) {
    return Files::join(Files::join(home, "Library/LaunchAgents"), label) + ".plist";
}

bool loadedLaunchdJobExists(std::string_view label, const LaunchctlRunner& runLaunchctl) {
    return runLaunchctl({"print", LaunchAgentTool::jobTarget(label)}).has_value();
}

} // namespace

std::optional<MacOtherServiceConflict> detect(std::string_view home,
                                              const LaunchctlRunner& runLaunchctl) {
    const std::string legacy(legacyCLILabel);
    const std::string bootout = "launchctl bootout gui/$(id -u)/" + legacy;

    if (const std::string plist = plistPath(home, legacy); Files::exists(plist))
        return MacOtherServiceConflict{legacy, bootout + " && rm " + shellWord(plist)};
    if (Files::exists(plistPath(home, homebrewLabel)))
        return MacOtherServiceConflict{std::string(homebrewLabel), "brew services stop velmord"};
    if (loadedLaunchdJobExists(legacy, runLaunchctl))
        return MacOtherServiceConflict{legacy, bootout};
    return std::nullopt;
}

} // namespace velmor::MacOtherDuvidudServiceDetector
