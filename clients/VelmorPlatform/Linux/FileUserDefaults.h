#pragma once

#include "VelmorPlatform/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace velmor {

/// Settings kept in one JSON file a domain, under the user's configuration folder. A file that
/// can't be read or written is logged, and the settings live on in memory. A domain without
/// settings has no file. What the file holds that this version doesn't read, such as another
/// version's numbers, stays in it as it was, until its key or all settings are removed.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::string_view domain);

    const std::string& path() const { return path_; }

    void remove(std::string_view key) override;
    void removeAll() override;

private:
    void load();
    void save() override;

    std::string path_;
    /// The settings of the file that aren't read as values, by key.
    nlohmann::json unread_ = nlohmann::json::object();
};

} // namespace velmor
