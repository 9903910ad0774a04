#include "VelmorKit/Common/PaneChrome.h"

#include "VelmorKit/Common/EngineMark.h"

#include <utility>

namespace velmor {
namespace {

std::string_view phrase(AttentionEventClass eventClass) {
    switch (eventClass) {
    case AttentionEventClass::unspecified:
        return " needs your attention";
    case AttentionEventClass::permissionRequest:
        return " wants to run";
    case AttentionEventClass::notification:
        return " needs your input";
    }
    std::unreachable();
}

} // namespace

std::string VelmorPaneChrome::needsYouTitle(std::string_view engine,
                                            AttentionEventClass eventClass) {
    const std::string word = engine.empty() ? "Agent" : EngineMark::displayName(engine);
    return word + std::string(phrase(eventClass));
}

} // namespace velmor
