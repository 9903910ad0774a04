#include "VelmorPlatform/Linux/AutostartLoginItem.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

namespace velmor {
namespace {

constexpr std::string_view errorDomain = "login_item";
/// Far more than an entry takes; a longer one is read as none.
constexpr std::size_t mostEntryBytes = 64 << 10;

/// One argument of an Exec line. Its quoting is escaped once more, as every value of an entry is.
std::string execArgument(std::string_view text) {
    std::string argument = "\"";
    for (const char character : text) {
        switch (character) {
        case '"':
        case '`':
        case '$':
            argument.append(R"(\\)").push_back(character);
            break;
        case '\\':
            argument += R"(\\\\)";
            break;
        case '\n':
            argument += R"(\n)";
            break;
        case '\r':
            argument += R"(\r)";
            break;
        case '%':
            argument += "%%";
            break;
        default:
            argument += character;
        }
    }
    return argument + '"';
}

bool isHidden(std::string_view entry) {
    for (const std::string_view line : Text::split(entry, '\n')) {
        const auto sides = Text::split(line, '=');
        if (sides.size() != 2)
            continue;
        const std::string_view key = Text::trimmed(sides[0]);
        const std::string_view value = Text::trimmed(sides[1]);
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

SystemResult<> reported(const Files::Result<>& result, std::string_view what) {
    if (result)
        return {};
    return std::unexpected(SystemError::causedBy(result.error(), errorDomain, what));
}

} // namespace

std::string AutostartLoginItem::folder() {
    return Files::join(Folders::config(), "autostart");
}

AutostartLoginItem::AutostartLoginItem(std::string_view identifier, std::string name,
                                       std::string executable)
    : path_(Files::join(folder(), identifier) + ".desktop"), name_(std::move(name)),
      executable_(std::move(executable)) {}

LoginItemStatus AutostartLoginItem::status() const {
    const auto entry = Files::read(path_, mostEntryBytes);
    if (!entry)
        return LoginItemStatus::notRegistered;
    return isHidden(*entry) ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

SystemResult<> AutostartLoginItem::register_() {
    if (status() == LoginItemStatus::requiresApproval)
        return {};
    const std::string entry = fmt::format("[Desktop Entry]\nType=Application\nName={}\nExec={}\n",
                                          name_, execArgument(executable_));
    return reported(Files::writeAtomically(path_, entry), "could not write the autostart entry");
}

SystemResult<> AutostartLoginItem::unregister() {
    return reported(Files::remove(path_), "could not remove the autostart entry");
}

} // namespace velmor
