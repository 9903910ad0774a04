#include "VelmorKit/Views/VelmorChip.h"

#include "VelmorPlatform/QtText.h"

#include <fmt/core.h>

namespace velmor {

namespace color = VelmorSemanticColor;

namespace {} // namespace

const VelmorChipFill VelmorChipFill::plain{color::chip, color::muted};
const VelmorChipFill VelmorChipFill::codex{color::codexSoft, color::codex};
const VelmorChipFill VelmorChipFill::claude{color::claudeSoft, color::claude};
const VelmorChipFill VelmorChipFill::working{color::accentSoft, color::accent};
const VelmorChipFill VelmorChipFill::ember{color::emberSoft, color::ember};
const VelmorChipFill VelmorChipFill::sage{color::greenSoft, color::green};

VelmorChipFill VelmorChipFill::engine(EngineMark mark) {
    switch (mark.kind()) {
    case EngineMark::claude:
        return claude;
    case EngineMark::codex:
        return codex;
    case EngineMark::terminal:
        return plain;
    default:
        return {color::chip, color::text2};
    }
}

QVariantMap VelmorChip::toVariant(const AgentMarkImages& images) const {
    const auto* symbol = std::get_if<Symbol>(&leading);
    const auto* engine = std::get_if<Engine>(&leading);
    return {
        {"identifier", QString::fromStdString(identifier)},
        {"title", QString::fromStdString(title)},
        {"leadingSymbol", symbol ? QString::fromStdString(symbol->name) : QString()},
        {"leadingMark", engine ? QVariant(engineMarkLook(engine->mark, images)) : QVariant()},
        {"background", toQString(fill.background.name())},
        {"foreground", toQString(fill.foreground.name())},
        {"typography", static_cast<int>(typography)},
        {"isChoice", isChoice},
        {"isSelected", isSelected},
    };
}

QVariantList toVariant(const std::vector<VelmorChip>& chips, const AgentMarkImages& images) {
    QVariantList list;
    for (const auto& chip : chips)
        list.append(chip.toVariant(images));
    return list;
}

std::string VelmorHostChip::accessibilityLabel() const {
    const auto spoken = connection ? std::optional(connection->spokenState()) : spokenState;
    return spoken ? fmt::format("{}, {}", title, *spoken) : title;
}

QVariantMap VelmorHostChip::toVariant() const {
    return {
        {"id", QString::fromStdString(id)},
        {"title", QString::fromStdString(title)},
        {"identifier", QString::fromStdString(identifier)},
        {"isSelected", isSelected},
        {"accessibleName", QString::fromStdString(accessibilityLabel())},
        {"hasConnection", connection.has_value()},
        {"symbol", connection ? toQString(connection->systemImage()) : QString()},
        {"color", connection ? toQString(connection->color().name()) : QString()},
    };
}

QVariantList toVariant(const std::vector<VelmorHostChip>& chips) {
    QVariantList list;
    for (const auto& chip : chips)
        list.append(chip.toVariant());
    return list;
}

std::string VelmorSectionLabel::accessibilityLabel(std::string_view title,
                                                   std::optional<std::int64_t> count) {
    return count ? fmt::format("{} {}", title, *count) : std::string(title);
}

} // namespace velmor
