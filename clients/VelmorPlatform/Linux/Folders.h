#pragma once

#include <string>

/// The user's folders, by the XDG base directory rules. Nothing is created.
namespace velmor::Folders {

std::string home();
std::string config();
std::string data();
std::string state();
std::string cache();

} // namespace velmor::Folders
