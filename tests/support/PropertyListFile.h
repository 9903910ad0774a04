#pragma once

#include "VelmorPlatform/Files.h"

#include <map>

namespace velmor::testing {

/// Writes a property list of texts, which must hold no markup.
inline void writePropertyList(const std::string& path,
                              const std::map<std::string, std::string>& entries) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    for (const auto& [key, value] : entries)
        xml += "<key>" + key + "</key><string>" + value + "</string>";
    Files::writeAtomically(path, xml + "</dict></plist>").value();
}

} // namespace velmor::testing
