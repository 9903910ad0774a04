#pragma once

#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Common/Shared.h"

#include <QProperty>

#include <map>
#include <optional>
#include <variant>

namespace velmor {

/// The quick switcher: one search over every host, session, workspace, tab and pane of every
/// paired host. The rows most recently opened come first, then the rest by title. Each host's rows
/// are kept with what a search and a sort need of them, so a host's change makes that host's rows
/// alone, and a keystroke filters rows kept in title order, sorting only those opened before. A
/// row is made once and shared by the results and the groups; a row that a change leaves as it was
/// stays the same object. Main thread only.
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

    /// A row as the results hold it: shared, and never changed once made.
    using RowRef = Shared<Row>;

    struct Group {
        Section section;
        std::vector<RowRef> rows;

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
    QProperty<std::vector<RowRef>> results;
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

        bool operator==(const Source&) const = default;
    };

    /// A row with what a keystroke needs of it, made with the row.
    struct Entry {
        RowRef row;
        /// The title as the search compares it.
        std::string foldedTitle;
        /// The collation key of the title.
        std::string titleKey;
        Section section = Section::panes;
        /// The host's device id, and the row's place among the host's rows: what orders rows
        /// whose titles tie.
        const Bytes* deviceId = nullptr;
        std::size_t index = 0;
        /// The tick at which the row's target was last opened; 0 for never.
        std::int64_t tick = 0;
    };

    struct Host {
        Source source;
        /// One row a target, in the order they are built.
        std::vector<Entry> entries;
    };

    /// Makes the host's rows, keeping the rows, search forms and keys that the change left alone.
    void rebuildRows(const Bytes& deviceId, Host& host);
    /// Takes the host's rows out of the title order; the host's entries may then be replaced.
    /// `deviceId` is the key that `hosts_` holds, which the rows point at.
    void unorder(const Bytes& deviceId);
    /// Puts the host's rows into the title order.
    void order(Host& host);
    void rebuildResults();
    std::int64_t tick(const Target& target) const;

    std::map<Bytes, Host> hosts_;
    /// Every host's rows by title key, then by host and by place, which is the order of the
    /// results among rows never opened.
    std::vector<const Entry*> byTitle_;
    std::map<Target, std::int64_t> recencyTick_;
    std::int64_t nextRecencyTick_ = 0;
};

/// The device id that every target carries.
const Bytes& deviceIdOf(const JumpPaletteViewModel::Target& target);

} // namespace velmor
