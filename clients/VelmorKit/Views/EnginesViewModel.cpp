#include "VelmorKit/Views/EnginesViewModel.h"

#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <fmt/format.h>

#include <utility>

namespace velmor {
namespace {

constexpr std::string_view shell = "shell";

std::vector<EngineHookRow> hookRows(std::string_view engine) {
    if (engine == "claude")
        return {{"PermissionRequest", "\u2192 approval card \u00B7 answered in your TUI"},
                {"Notification", "\u2192 push via Worker \u00B7 no creds on host"},
                {"Stop", "\u2192 push via Worker \u00B7 session idle"}};
    if (engine == "codex")
        return {{"notify", "\u2192 push via Worker \u00B7 session idle"}};
    return {};
}

} // namespace

EngineCardFacts::EngineCardFacts(Engine engine)
    : engine(std::move(engine)), isShell(this->engine.name == shell),
      hooks(hookRows(this->engine.name)) {
    const std::string& path = this->engine.argv.empty() ? this->engine.name : this->engine.argv[0];
    binary = isShell ? std::string(Files::lastComponent(path)) : path;
}

std::vector<EngineCardFacts> EngineCardFacts::cards(const std::vector<Engine>& engines) {
    std::vector<EngineCardFacts> cards;
    cards.reserve(engines.size());
    for (const auto& engine : engines)
        cards.emplace_back(engine);
    return cards;
}

std::string EngineCardFacts::name() const {
    return isShell ? binary : EngineMark::displayName(engine.name);
}

EngineMark EngineCardFacts::mark() const {
    return isShell ? EngineMark::terminal : EngineMark(engine.name);
}

std::string EngineCardFacts::versionLine() const {
    if (isShell)
        return "your shell \u00B7 no hook surface";
    std::vector<std::string> parts{
        engine.version.empty()
            ? Text::isolated(binary)
            : fmt::format("{} {}", Text::isolated(binary), Text::isolated(engine.version)),
        "your log"};
    if (!hooks.empty())
        parts.emplace_back("hooks");
    return fmt::format("{}", fmt::join(parts, " \u00B7 "));
}

std::string EngineCardFacts::installedChip() const {
    return isShell ? "terminal only" : "installed";
}

EnginesViewModel::EnginesViewModel(std::string hostname, FrameSender send)
    : hostname_(std::move(hostname)), send_(requireSender(std::move(send))) {}

void EnginesViewModel::apply(const CatalogSnapshot& snapshot) {
    const UpdateGroup together;
    engines_ = EngineCardFacts::cards(snapshot.engines);
    isRefreshing_ = false;
}

std::optional<std::uint64_t> EnginesViewModel::refresh() {
    // The sender may free the model, which then shows nothing.
    const auto alive = lifetime_.watch();
    auto sequence = send_(FrameBody::RefreshEngines{});
    if (alive && sequence)
        isRefreshing_ = true;
    return sequence;
}

} // namespace velmor
