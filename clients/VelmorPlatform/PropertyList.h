#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

/// The texts and lists of texts in the top-level dictionary of an XML property list.
class PropertyList {
public:
    /// Nothing when the file is missing or malformed.
    static std::optional<PropertyList> read(const std::string& path);

    /// Nothing when the key is missing or holds another type.
    std::optional<std::string> string(std::string_view key) const;

    /// Empty when the key is missing or holds another type.
    std::vector<std::string> strings(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> strings_;
    std::map<std::string, std::vector<std::string>, std::less<>> lists_;
};

} // namespace velmor
