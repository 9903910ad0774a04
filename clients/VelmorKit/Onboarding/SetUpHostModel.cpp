#include "VelmorKit/Onboarding/SetUpHostModel.h"

#include "VelmorPlatform/Identifiers.h"

namespace velmor {
namespace {

using Platform = SetUpHostModel::Platform;

constexpr std::string_view macDownloadPath = "/mac";
constexpr std::string_view linuxInstallPath = "/install.sh";

} // namespace

std::string_view SetUpHostModel::title() const {
    return platform == Platform::mac ? "Set up your Mac" : "Set up your Linux host";
}

std::string SetUpHostModel::installCommand() const {
    if (platform == Platform::mac)
        return std::string(Identifiers::webDomain) + std::string(macDownloadPath);
    return "curl -fsSL https://" + std::string(Identifiers::webDomain) +
           std::string(linuxInstallPath) + " | sh";
}

std::string_view SetUpHostModel::installCaption() const {
    return platform == Platform::mac
               ? "open the DMG \u00b7 the Velmor app installs and runs velmord for you"
               : "installs velmord \u00b7 runs as you, under systemd --user";
}

std::string_view SetUpHostModel::pairCommand() const {
    return platform == Platform::mac ? "Pair an iPhone" : "duvidud pair";
}

std::string_view SetUpHostModel::pairCaption() const {
    return platform == Platform::mac ? "a QR and its fingerprint \u00b7 valid for 2 minutes"
                                     : "prints a QR and its fingerprint \u00b7 valid for 2 minutes";
}

const std::vector<VelmorAssurance>& SetUpHostModel::alwaysTrue() {
    static const std::vector<VelmorAssurance> rows{
        {"engines", "asterisk", "Your engines, your logins",
         "claude, codex, pi run where you installed them"},
        {"approvals", "checkmark.shield", "Nothing auto-approves",
         "every answer is typed into your own TUI"},
        {"hosts", "lock", "Hosts stay yours", "no push credentials, no key routing"},
    };
    return rows;
}

std::string_view rawValue(SetUpHostModel::Platform platform) {
    return platform == Platform::mac ? "mac" : "linux";
}

std::string_view label(SetUpHostModel::Platform platform) {
    return platform == Platform::mac ? "Mac" : "Linux";
}

std::optional<SetUpHostModel::Platform> setUpHostPlatform(std::string_view rawValue) {
    if (rawValue == "mac")
        return Platform::mac;
    if (rawValue == "linux")
        return Platform::linuxHost;
    return std::nullopt;
}

} // namespace velmor
