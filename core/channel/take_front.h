#pragma once

#include <deque>
#include <optional>

namespace velmor::core::channel {

template <class T>
std::optional<T> take_front(std::deque<T>& queue) {
    if (queue.empty())
        return std::nullopt;
    std::optional<T> front = std::move(queue.front());
    queue.pop_front();
    return front;
}

} // namespace velmor::core::channel
