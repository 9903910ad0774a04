#include "VelmorKit/Hosts/Wording.h"

#include "VelmorPlatform/Text.h"

#include <fmt/core.h>

#include <vector>

namespace velmor {

std::string HostsWording::counted(std::int64_t count, std::string_view noun) {
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

std::string HostsWording::joinedNonEmpty(std::initializer_list<std::string_view> parts,
                                         std::string_view separator) {
    std::vector<std::string> kept;
    for (const std::string_view part : parts) {
        if (!part.empty())
            kept.push_back(Text::isolated(part));
    }
    return Text::joined(kept, separator);
}

} // namespace velmor
