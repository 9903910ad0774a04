#include "VelmorKit/Hosts/TamloCard.h"

#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/Variant.h"

namespace velmor {

TamloCard TamloCard::derive(const std::optional<TamloState>& tamlo) {
    if (!tamlo || !tamlo->state)
        return TamloCard(None{});
    using Value = TamloStateValue;
    return TamloCard(
        std::visit(Overloaded{
                       [](const Value::Running&) -> Case { return None{}; },
                       [](const Value::Missing& value) -> Case {
                           return Missing{value.missing.installCommand};
                       },
                       [](const Value::BelowFloor& value) -> Case { return value.belowFloor; },
                       [](const Value::Unreachable& value) -> Case { return value.unreachable; },
                   },
                   static_cast<const Value::variant&>(*tamlo->state)));
}

TamloCard::BoardCopy TamloCard::boardCopy() const {
    return std::visit(Overloaded{
                          [](const Missing& missing) {
                              return BoardCopy{.title = "No Tamlo on this host",
                                               .subtitle = "install it to start using Velmor here",
                                               .installCommand = missing.installCommand};
                          },
                          [](const TamloBelowFloor& below) {
                              return BoardCopy{.title = "Tamlo " + Text::isolated(below.found) +
                                                        " is below the floor " +
                                                        Text::isolated(below.floor),
                                               .subtitle = "upgrade to continue using Velmor here",
                                               .installCommand = below.installCommand,
                                               .statusChip = "outdated",
                                               .showsRefresh = true};
                          },
                          [](const TamloUnreachable& unreachable) {
                              return BoardCopy{.statusChip = "stale",
                                               .lastSeenUnixMs = unreachable.lastSeenUnixMs};
                          },
                          [](const None&) { return BoardCopy{}; },
                      },
                      case_);
}

} // namespace velmor
