#include "VelmorKit/Common/EngineMark.h"

#include "VelmorPlatform/Text.h"

#include <algorithm>

namespace velmor {
namespace {

struct KnownEngine {
    std::string_view name;
    std::string_view displayName;
    AgentMarkAsset asset;
};

/// By `EngineMark::Kind`; `terminal` is the position past the end.
constexpr std::array<KnownEngine, EngineMark::terminal> knownEngines{{
    {"claude", "Claude Code", AgentMarkAsset::claudeCode},
    {"codex", "Codex", AgentMarkAsset::codex},
    {"cursor", "Cursor", AgentMarkAsset::cursor},
    {"antigravity", "Antigravity", AgentMarkAsset::antigravity},
    {"glm", "GLM", AgentMarkAsset::glm},
    {"grok", "Grok", AgentMarkAsset::grok},
    {"opencode", "OpenCode", AgentMarkAsset::openCode},
}};

} // namespace

EngineMark::EngineMark(std::string_view engine)
    : kind_(static_cast<Kind>(std::ranges::find(knownEngines, engine, &KnownEngine::name) -
                              knownEngines.begin())) {}

std::string EngineMark::displayName(std::string_view engine) {
    const EngineMark mark(engine);
    return std::string(mark == terminal ? engine : knownEngines[mark.kind_].displayName);
}

bool EngineMark::supportsHarnessSwitch(std::string_view engine) {
    const EngineMark mark(engine);
    return mark == claude || mark == codex;
}

std::optional<AgentMarkAsset> EngineMark::asset() const {
    return kind_ == terminal ? std::nullopt : std::optional(knownEngines[kind_].asset);
}

SemanticColor EngineMark::color() const {
    switch (kind_) {
    case claude:
        return VelmorSemanticColor::claude;
    case codex:
        return VelmorSemanticColor::codex;
    default:
        return VelmorSemanticColor::text2;
    }
}

std::string_view EngineMark::accessibilityName() const {
    return kind_ == terminal ? "Terminal" : knownEngines[kind_].displayName;
}

std::optional<HookEngine> hookEngine(std::string_view engineName) {
    const std::string name = Text::lowercased(engineName);
    if (name == "claude")
        return HookEngine::claude;
    if (name == "codex")
        return HookEngine::codex;
    return std::nullopt;
}

} // namespace velmor
