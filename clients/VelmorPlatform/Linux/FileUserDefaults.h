#pragma once

#include "VelmorPlatform/UserDefaults.h"

namespace velmor {

/// Settings kept in one JSON file a domain, under the user's configuration folder. A file that
/// can't be read or written is logged, and the settings live on in memory. A domain without
/// settings has no file.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::string_view domain);

    const std::string& path() const { return path_; }

private:
    void load();
    void save() override;

    std::string path_;
};

} // namespace velmor
