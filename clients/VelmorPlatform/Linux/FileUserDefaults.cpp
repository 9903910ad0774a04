#include "VelmorPlatform/Linux/FileUserDefaults.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/Folders.h"
#include "VelmorPlatform/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmor {
namespace {

using Json = nlohmann::json;

constexpr Logger logger("app");
/// Far more than the settings of any version take; a longer file is taken for a damaged one.
constexpr std::size_t mostSettingsBytes = 1 << 20;

} // namespace

FileUserDefaults::FileUserDefaults(std::string_view domain)
    : path_(Files::join(Folders::config(), std::string(domain) + ".json")) {
    load();
}

void FileUserDefaults::load() {
    const auto content = Files::read(path_, mostSettingsBytes);
    if (!content) {
        if (content.error() != std::errc::no_such_file_or_directory)
            logger.error("defaults_read_failed error_code={}", content.error().value());
        return;
    }
    const Json settings = Json::parse(*content, nullptr, /*allow_exceptions=*/false);
    if (!settings.is_object()) {
        logger.error("defaults_read_failed reason=malformed");
        return;
    }
    for (const auto& [key, value] : settings.items()) {
        if (value.is_boolean())
            values_.emplace(key, value.get<bool>());
        else if (value.is_string())
            values_.emplace(key, value.get<std::string>());
        else if (value.is_array() && std::ranges::all_of(value, &Json::is_string))
            values_.emplace(key, value.get<std::vector<std::string>>());
        else
            unread_[key] = value;
    }
}

void FileUserDefaults::remove(std::string_view key) {
    // What another version stored under the key goes too: it is the same setting to both. A key
    // that is read as a value is never left unread as well.
    if (unread_.erase(std::string(key)) == 0)
        return UserDefaults::remove(key);
    save();
}

void FileUserDefaults::removeAll() {
    unread_ = Json::object();
    UserDefaults::removeAll();
}

void FileUserDefaults::save() {
    // A key that this version has set is its own from then on, also once it is removed.
    for (const auto& [key, value] : values_)
        unread_.erase(key);
    Json settings = unread_;
    for (const auto& [key, value] : values_)
        settings[key] = std::visit([](const auto& held) { return Json(held); }, value);
    const std::string text = settings.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';

    const auto saved =
        settings.empty() ? Files::remove(path_) : Files::writeAtomically(path_, text);
    if (!saved)
        logger.error("defaults_write_failed error_code={}", saved.error().value());
}

} // namespace velmor
