#pragma once

#include "VelmorCoreFFI/Records.h"
#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor {

/// One way in which an engine's hook events reach the user.
struct EngineHookRow {
    /// The hook event.
    std::string name;
    /// Where it leads.
    std::string detail;

    bool operator==(const EngineHookRow&) const = default;
};

/// What the card of one engine that a host can start shows.
struct EngineCardFacts {
    explicit EngineCardFacts(Engine engine);

    static std::vector<EngineCardFacts> cards(const std::vector<Engine>& engines);

    Engine engine;
    /// The program that the engine runs; for a shell, its file name alone.
    std::string binary;
    /// Named exactly "shell".
    bool isShell = false;
    /// Empty for an engine without hooks.
    std::vector<EngineHookRow> hooks;

    std::string name() const;
    EngineMark mark() const;
    /// "claude 2.1.0 · your log · hooks".
    std::string versionLine() const;
    std::string installedChip() const;

    bool operator==(const EngineCardFacts&) const = default;
};

/// The engines of one host, as its last catalog snapshot lists them. Asks the host to read them
/// again; the next snapshot applied, whatever brought it, answers that request. Main thread only.
class EnginesViewModel {
public:
    EnginesViewModel(std::string hostname, FrameSender send);

    const std::string& hostname() const { return hostname_; }
    const QProperty<std::vector<EngineCardFacts>>& engines() const { return engines_; }
    /// A refresh went out and no snapshot has come since. Nothing times it out.
    const QProperty<bool>& isRefreshing() const { return isRefreshing_; }

    void apply(const CatalogSnapshot& snapshot);

    /// The frame's sequence number, or nothing when it was not written, which changes nothing.
    std::optional<std::uint64_t> refresh();

private:
    std::string hostname_;
    FrameSender send_;
    QProperty<std::vector<EngineCardFacts>> engines_;
    QProperty<bool> isRefreshing_{false};
    Lifetime lifetime_;
};

} // namespace velmor
