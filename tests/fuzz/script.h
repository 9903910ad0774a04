#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

namespace velmor::fuzz {

/// Reads a fuzzer's input as a run of small choices. Past its end every choice is 0.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

    bool done() const { return rest_.empty(); }

    /// A number below `count`.
    std::uint32_t pick(std::uint32_t count) {
        if (rest_.empty())
            return 0;
        const std::uint32_t byte = rest_.front();
        rest_ = rest_.subspan(1);
        return byte % count;
    }

    bool flag() { return pick(2) == 1; }

    /// Mostly `sound`, and now and then one of its neighbours.
    std::uint64_t near(std::uint64_t sound) {
        const std::uint32_t choice = pick(32);
        return sound + (choice == 30) - (choice == 31);
    }

private:
    std::span<const std::uint8_t> rest_;
};

inline void require(bool invariant) {
    if (!invariant)
        std::abort();
}

} // namespace velmor::fuzz
