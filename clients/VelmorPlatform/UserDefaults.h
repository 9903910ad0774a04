#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmor {

/// The saved settings of one domain. This class keeps them in memory; a subclass makes them last.
/// Reading a key as another type than it holds finds nothing.
class UserDefaults {
public:
    using Value = std::variant<bool, std::string, std::vector<std::string>>;

    virtual ~UserDefaults() = default;

    std::optional<bool> boolean(std::string_view key) const { return find<bool>(key); }
    std::optional<std::string> string(std::string_view key) const { return find<std::string>(key); }
    std::optional<std::vector<std::string>> strings(std::string_view key) const {
        return find<std::vector<std::string>>(key);
    }

    void set(std::string_view key, Value value);
    virtual void remove(std::string_view key);
    /// Removes every setting of the domain.
    virtual void removeAll();

protected:
    using Values = std::map<std::string, Value, std::less<>>;

    /// Called after each change.
    virtual void save() {}

    Values values_;

private:
    template <class T>
    std::optional<T> find(std::string_view key) const {
        const auto found = values_.find(key);
        const T* value = found == values_.end() ? nullptr : std::get_if<T>(&found->second);
        return value ? std::optional(*value) : std::nullopt;
    }
};

} // namespace velmor
