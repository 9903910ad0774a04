#include "VelmorKit/Views/VelmorChrome.h"

#include "VelmorKit/Common/VelmorSettingsKey.h"
#include "VelmorPlatform/QtText.h"

#include <fmt/core.h>

#include <utility>

namespace velmor {
namespace {

struct DockItemFacts {
    std::string_view rawValue;
    std::string_view title;
    std::string_view systemImage;
};

constexpr std::array<DockItemFacts, 4> dockItemFacts{{
    {"inbox", "Inbox", "tray"},
    {"workspaces", "Workspaces", "folder"},
    {"hosts", "Hosts", "server.rack"},
    {"settings", "Settings", "slider.horizontal.3"},
}};

const DockItemFacts& facts(DuviduDockItem item) {
    return dockItemFacts[std::to_underlying(item)];
}

} // namespace

bool ambientGlowEnabled(const UserDefaults& defaults) {
    return defaults.boolean(VelmorSettingsKey::ambientGlow).value_or(true);
}

std::string_view rawValue(DuviduDockItem item) {
    return facts(item).rawValue;
}

std::optional<DuviduDockItem> duviduDockItem(std::string_view rawValue) {
    for (const auto item : duviduDockItems)
        if (facts(item).rawValue == rawValue)
            return item;
    return std::nullopt;
}

std::string_view title(DuviduDockItem item) {
    return facts(item).title;
}

std::string_view systemImage(DuviduDockItem item) {
    return facts(item).systemImage;
}

std::string accessibilityIdentifier(DuviduDockItem item) {
    return fmt::format("dock.{}", rawValue(item));
}

QVariantList duviduDockItemsVariant() {
    QVariantList items;
    for (const auto item : duviduDockItems)
        items.append(QVariantMap{{"id", toQString(rawValue(item))},
                                 {"title", toQString(title(item))},
                                 {"symbol", toQString(systemImage(item))},
                                 {"identifier", toQString(accessibilityIdentifier(item))}});
    return items;
}

std::optional<VelmorHeaderLeadingLook> look(VelmorHeaderLeading leading) {
    switch (leading) {
    case VelmorHeaderLeading::back:
        return VelmorHeaderLeadingLook{"chevron.left", "Back", "header.back"};
    case VelmorHeaderLeading::close:
        return VelmorHeaderLeadingLook{"xmark", "Cancel", "header.close"};
    case VelmorHeaderLeading::none:
        break;
    }
    return std::nullopt;
}

QVariantMap toVariant(VelmorHeaderLeading leading) {
    const auto leadingLook = look(leading);
    if (!leadingLook)
        return {};
    return {{"systemImage", toQString(leadingLook->systemImage)},
            {"label", toQString(leadingLook->label)},
            {"identifier", toQString(leadingLook->identifier)}};
}

std::optional<SemanticColor> VelmorHeaderButton::backgroundColor() const {
    return isSelected ? std::optional(VelmorSemanticColor::accentSoft) : std::nullopt;
}

SemanticColor VelmorHeaderButton::foregroundColor() const {
    if (!isEnabled)
        return VelmorSemanticColor::muted2;
    return isSelected ? VelmorSemanticColor::accent : VelmorSemanticColor::text;
}

QVariantMap VelmorHeaderButton::toVariant() const {
    const auto background = backgroundColor();
    return {
        {"systemImage", QString::fromStdString(systemImage)},
        {"label", QString::fromStdString(label)},
        {"identifier", QString::fromStdString(identifier)},
        {"visibleLabel", QString::fromStdString(visibleLabel.value_or(""))},
        {"hint", QString::fromStdString(hint.value_or(""))},
        {"isEnabled", isEnabled},
        {"isSelected", isSelected},
        {"background", background ? toQString(background->name()) : QString()},
        {"foreground", toQString(foregroundColor().name())},
    };
}

QVariantMap VelmorPaneHeaderIdentity::toVariant(const AgentMarkImages& images) const {
    return {
        {"mark", engineMarkLook(engine, images)},
        {"symbol", toQString(connection.systemImage())},
        {"color", toQString(connection.color().name())},
        {"spokenState", QString::fromStdString(connection.spokenState())},
    };
}

} // namespace velmor
