#pragma once

#include <string>

/// What the coordinator asks about the machine it runs on.
namespace velmor::MacMachine {

/// Whether Homebrew's command is in one of its two usual places.
bool homebrewPresent();

/// The machine's name on the local network, with ".local"; the plain host name if it has none.
std::string localHostName();

} // namespace velmor::MacMachine
