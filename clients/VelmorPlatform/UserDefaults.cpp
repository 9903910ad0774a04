#include "VelmorPlatform/UserDefaults.h"

namespace velmor {

void UserDefaults::set(std::string_view key, Value value) {
    values_.insert_or_assign(std::string(key), std::move(value));
    save();
}

void UserDefaults::remove(std::string_view key) {
    if (values_.erase(std::string(key)) > 0)
        save();
}

void UserDefaults::removeAll() {
    values_.clear();
    save();
}

} // namespace velmor
