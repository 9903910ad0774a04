#pragma once

#include "DuviduDesign/VelmorSemanticColor.h"
#include "VelmorCoreFFI/Records.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

/// A brand image in the library's resource bundle.
enum class AgentMarkAsset { claudeCode, codex, gemini, cursor, antigravity, glm, grok, openCode };

/// The base names of the assets' PNG files, in the order of the cases.
inline constexpr std::array<std::string_view, 8> agentMarkAssetNames{"claude-code-icon",
                                                                     "codex-white-icon",
                                                                     "google-gemini-icon",
                                                                     "cursor",
                                                                     "antigravity",
                                                                     "glm",
                                                                     "grok",
                                                                     "opencode-light"};

/// The one vocabulary in which every screen names and draws an agent engine.
class EngineMark {
public:
    enum Kind { claude, codex, cursor, antigravity, glm, grok, opencode, terminal };

    constexpr EngineMark(Kind kind = terminal) : kind_(kind) {}

    /// The name must match exactly; any other is a plain terminal.
    explicit EngineMark(std::string_view engine);

    /// An engine that has no mark of its own goes by its name.
    static std::string displayName(std::string_view engine);
    static bool supportsHarnessSwitch(std::string_view engine);

    Kind kind() const { return kind_; }
    std::optional<AgentMarkAsset> asset() const;
    SemanticColor color() const;
    std::string_view accessibilityName() const;

    bool operator==(const EngineMark&) const = default;

private:
    Kind kind_;
};

/// The hook engine of that name, in any case. Never `unspecified`.
std::optional<HookEngine> hookEngine(std::string_view engineName);

} // namespace velmor
