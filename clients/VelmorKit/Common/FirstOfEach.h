#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmor {

/// The items in their order, less each whose key an earlier item already had: the first of an id
/// wins. A host's lists name their items by ids that nothing checks, and a list that repeats one
/// must not show it twice.
template <class T, class Projection>
std::vector<T> firstOfEach(std::vector<T> items, Projection key) {
    using Key = std::remove_cvref_t<std::invoke_result_t<Projection&, const T&>>;
    std::set<Key> seen;
    std::erase_if(items,
                  [&](const T& item) { return !seen.insert(std::invoke(key, item)).second; });
    return items;
}

/// How many different keys the items have: a list that repeats an id counts it once.
template <class T, class Projection>
std::size_t countOfEach(const std::vector<T>& items, Projection key) {
    using Key = std::remove_cvref_t<std::invoke_result_t<Projection&, const T&>>;
    std::set<Key> seen;
    for (const T& item : items)
        seen.insert(std::invoke(key, item));
    return seen.size();
}

/// The first item of each key, by its key. The map points into the list, which must outlive it
/// unchanged.
template <class T, class Projection>
std::unordered_map<std::string_view, const T*> firstByKey(const std::vector<T>& items,
                                                          Projection key) {
    std::unordered_map<std::string_view, const T*> map;
    map.reserve(items.size());
    for (const T& item : items)
        map.try_emplace(std::invoke(key, item), &item);
    return map;
}

/// The item that a map of `firstByKey` keeps for `key`; null for none.
template <class T>
const T* found(const std::unordered_map<std::string_view, const T*>& map, std::string_view key) {
    const auto item = map.find(key);
    return item == map.end() ? nullptr : item->second;
}

/// Two ids that key one look-up together, such as a pane and one of its requests.
using IdPair = std::pair<std::string_view, std::string_view>;

/// Hashes an `IdPair` for an unordered map or set.
struct IdPairHash {
    std::size_t operator()(const IdPair& ids) const {
        const std::hash<std::string_view> hash;
        return hash(ids.first) * 31 + hash(ids.second);
    }
};

} // namespace velmor
