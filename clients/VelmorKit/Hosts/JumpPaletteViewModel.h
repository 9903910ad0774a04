#pragma once

#include "VelmorKit/Common/EngineMark.h"
#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Common/Shared.h"

#include <QProperty>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace velmor {

/// The quick switcher: one search over every host, session, workspace, tab and pane of every
/// paired host. The rows most recently opened come first, then the rest by title. Each host's rows
/// are kept in the order the results show them, with what a search and a sort need of them, so a
/// host's change makes that host's rows alone; the hosts' rows are merged into one list only when
/// the results are read, once however many hosts changed before. A keystroke filters that list,
/// sorting nothing. A row is made once and shared by the results and the groups; a row that a
/// change leaves as it was stays the same object. Main thread only.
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

private:
    struct Layout;

public:
    /// What `results` and `groups` hold: every host's rows as a change left them, laid out into
    /// one list at the first read and then kept. Copying one shares the list. Two compare equal
    /// when they hold equal rows in the same order; for one published right after the other by a
    /// change of the hosts, that is told by which hosts' rows changed, without laying either out.
    template <class Item>
    class Laid {
    public:
        Laid() = default;

        const std::vector<Item>& items() const;
        operator const std::vector<Item>&() const { return items(); }
        std::size_t size() const { return items().size(); }
        bool empty() const { return items().empty(); }
        const Item& operator[](std::size_t index) const { return items()[index]; }
        auto begin() const { return items().begin(); }
        auto end() const { return items().end(); }

        bool operator==(const Laid& other) const;

    private:
        friend class JumpPaletteViewModel;
        explicit Laid(std::shared_ptr<const Layout> layout) : layout_(std::move(layout)) {}

        std::shared_ptr<const Layout> layout_;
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
    QProperty<Laid<RowRef>> results;
    QProperty<Laid<Group>> groups;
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
        /// The row's place among the host's rows, which orders rows whose titles tie.
        std::size_t index = 0;
        /// The tick at which the row's target was last opened; 0 for never.
        std::int64_t tick = 0;
    };

    /// One host's rows, one a target, in the order the results show them. Never changed once
    /// made, so that a layout made from it may keep it.
    struct Run {
        /// The host's, kept with the run, which may outlive the host in a layout not yet read.
        Bytes deviceId;
        std::vector<Entry> entries;
    };

    struct Host {
        Source source;
        std::shared_ptr<const Run> run;
    };

    /// Makes the host's rows, keeping the rows, search forms and keys that the change left alone,
    /// and the run itself when nothing of it changed.
    void rebuildRows(const Bytes& deviceId, Host& host);
    /// The order of the results within a host: opened rows first, the most recent first, then
    /// by title key and by place.
    static bool shownFirst(const Entry& a, const Entry& b);
    /// After a change of the hosts, rows kept alike tell whether the results changed; otherwise
    /// the results are compared.
    void rebuildResults(bool hostsChanged = false);
    std::int64_t tick(const Target& target) const;

    std::map<Bytes, Host> hosts_;
    /// Every row, laid out at the first read; stale when a host's rows changed since it was
    /// made, and then the layout that the next is made from.
    std::shared_ptr<const Layout> all_;
    bool isAllStale_ = false;
    std::map<Target, std::int64_t> recencyTick_;
    std::int64_t nextRecencyTick_ = 0;
};

/// The device id that every target carries.
const Bytes& deviceIdOf(const JumpPaletteViewModel::Target& target);

} // namespace velmor
