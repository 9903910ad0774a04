#pragma once

#include <functional>
#include <set>
#include <type_traits>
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

} // namespace velmor
