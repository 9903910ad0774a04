#pragma once

#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HostConnectionStatus.h"

#include <QProperty>

#include <map>
#include <optional>
#include <variant>

namespace velmor {

/// The quick switcher: one search over every host, session, workspace, tab and pane of every
/// paired host. The rows most recently opened come first, then the rest by title. Main thread only.
class JumpPaletteViewModel {
public:
    static constexpr std::string_view footer =
        "long-press the header to search — never from the thumb cluster";

    enum class Section { panes, workspaces, hosts };
    enum class Kind { host, session, workspace, tab, pane };
    enum class KeyCommand { toggle, arrowDown, arrowUp, confirm };

    /// Where a row leads. A pane's epoch is part of it, so a replaced process is a new target.
    struct HostTarget {
        Bytes deviceId;
        auto operator<=>(const HostTarget&) const = default;
    };
    struct SessionTarget {
        Bytes deviceId;
        std::string sessionId;
        auto operator<=>(const SessionTarget&) const = default;
    };
    struct WorkspaceTarget {
        Bytes deviceId;
        std::string workspaceId;
        auto operator<=>(const WorkspaceTarget&) const = default;
    };
    struct TabTarget {
        Bytes deviceId;
        std::string tabId;
        auto operator<=>(const TabTarget&) const = default;
    };
    struct PaneTarget {
        Bytes deviceId;
        std::string paneId;
        std::uint64_t epoch = 0;
        auto operator<=>(const PaneTarget&) const = default;
    };
    using Target = std::variant<HostTarget, SessionTarget, WorkspaceTarget, TabTarget, PaneTarget>;

    struct Row {
        Kind kind = Kind::host;
        Section section = Section::hosts;
        std::string title;
        std::string subtitle;
        std::string breadcrumb;
        std::string systemImage;
        std::optional<EngineMark> engineMark;
        bool needsYou = false;
        std::optional<AmbientState> ambient;
        std::optional<HostPresence> presence;
        Target target;

        bool operator==(const Row&) const = default;
    };

    struct Group {
        Section section;
        std::vector<Row> rows;

        bool operator==(const Group&) const = default;
    };

    /// "PANES", "WORKSPACES", "HOSTS".
    static std::string_view rawValue(Section section);
    static std::optional<Section> section(std::string_view rawValue);

    /// Replaces the host's input whole.
    void apply(const Bytes& deviceId, std::string hostName, HostPresence presence,
               std::vector<Attention> attention, std::vector<Session> sessions,
               std::vector<Workspace> workspaces, std::vector<Tab> tabs, std::vector<Pane> panes);
    /// Forgets the host with its recency.
    void remove(const Bytes& deviceId);

    /// Keeps the query; highlights the first row.
    void open();
    /// Clears the query.
    void close();
    void setQuery(std::string query);

    /// The highlight stops at either end.
    void moveSelectionDown();
    void moveSelectionUp();

    /// Opens the highlighted row; nothing when no row is highlighted.
    std::optional<Target> confirmSelection();
    /// Makes the row the most recent and closes the palette.
    Target openResult(const Row& row);
    std::optional<Target> handle(KeyCommand command);

    QProperty<bool> isPresented{false};
    QProperty<std::string> query;
    QProperty<std::vector<Row>> results;
    QProperty<std::vector<Group>> groups;
    QProperty<std::int64_t> selectedIndex{0};
    QProperty<std::optional<Target>> lastOpened;

private:
    struct Source {
        std::string hostName;
        HostPresence presence = HostPresence::unknown;
        std::vector<Attention> attention;
        std::vector<Session> sessions;
        std::vector<Workspace> workspaces;
        std::vector<Tab> tabs;
        std::vector<Pane> panes;
    };

    void rebuildRows();
    void rebuildResults();
    std::int64_t tick(const Target& target) const;

    std::map<Bytes, Source> sources_;
    std::vector<Row> allRows_;
    /// The collation key of each row's title, by the rows' order.
    std::vector<std::string> titleKeys_;
    std::map<Target, std::int64_t> recencyTick_;
    std::int64_t nextRecencyTick_ = 0;
};

/// The device id that every target carries.
const Bytes& deviceIdOf(const JumpPaletteViewModel::Target& target);

} // namespace velmor
