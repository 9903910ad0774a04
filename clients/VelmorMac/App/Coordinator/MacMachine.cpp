#include "VelmorMac/App/Coordinator/MacMachine.h"

#include "VelmorPlatform/Files.h"

#include <QString>
#include <QSysInfo>

namespace velmor::MacMachine {

bool homebrewPresent() {
    return Files::exists("/opt/homebrew/bin/brew") || Files::exists("/usr/local/bin/brew");
}

std::string localHostName() {
    // Multicast DNS announces the first label of the host name, unless the machine is unnamed.
    const std::string hostName = QSysInfo::machineHostName().toStdString();
    const std::string label = hostName.substr(0, hostName.find('.'));
    return label.empty() || label == "localhost" ? hostName : label + ".local";
}

} // namespace velmor::MacMachine
