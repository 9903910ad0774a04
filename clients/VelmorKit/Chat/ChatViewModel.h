#pragma once

#include "VelmorCoreFFI/ClientChatProjection.h"
#include "VelmorKit/Chat/ChatTranscriptRow.h"
#include "VelmorKit/Common/FrameSender.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Scheduler.h"

#include <QProperty>

#include <atomic>
#include <memory>
#include <unordered_map>

namespace velmor {

/// The transcript of one agent pane's chat, for one pane epoch. It reads the chat page by page,
/// passes every chat frame through the core's display guard, and keeps the admitted items as rows
/// in ascending item order, with their markdown parsed. It also follows the pane's exit, ambient
/// state and pending request, and the reader's place. Its observers hear of a change when the
/// operation that made it is done, within `receive` for a frame: a composer that the owner binds
/// to `state()` after `receive` has not seen the new state yet (see `ChatComposer`).
///
/// After a lost session, `disconnect()` it; on the new session's first catalog ask for the newest
/// page again with `loadNewest`, which continues the rows on screen. When the answer leaves
/// `needsRefresh()` set, the host's chat no longer continues them (its host restarted, say), and
/// only `reloadLatest` replaces them; until one of the two is answered there is no `state()` to
/// send from. Main thread only: an operation that writes
/// to the host throws `std::logic_error` when called from another thread, before it changes
/// anything.
class ChatViewModel {
public:
    using Row = ChatTranscriptRow;

    struct PermissionCard {
        std::string paneId;
        std::uint64_t epoch = 0;
        AttentionEventClass eventClass = AttentionEventClass::unspecified;
        std::string summary;
        std::string requestId;
        std::uint64_t atUnixMs = 0;

        bool operator==(const PermissionCard&) const = default;
    };

    struct ChatScrollTargetCases {
        /// Keep the row of this item where it is on screen.
        struct KeepPlace {
            std::uint64_t itemIndex = 0;
            bool operator==(const KeepPlace&) const = default;
        };
        struct Tail {
            bool operator==(const Tail&) const = default;
        };
    };
    struct ChatScrollTarget : Union<ChatScrollTargetCases, ChatScrollTargetCases::KeepPlace,
                                    ChatScrollTargetCases::Tail> {
        using Union::Union;
    };

    /// A request for the view to scroll. The token is fresh each time, so that two requests for
    /// the same target differ.
    struct ChatScrollRequest {
        ChatScrollTarget target;
        std::uint64_t token = 0;
        bool operator==(const ChatScrollRequest&) const = default;
    };

    /// A reader further than this many points from the end is away from the tail.
    static constexpr double tailSlack = 20;
    /// The page size of the reads that a catch-up asks for.
    static constexpr std::uint32_t catchupPageCount = 50;

    /// Makes the guard of this pane and epoch. The background markdown parse runs on `scheduler`.
    ChatViewModel(std::string paneId, std::uint64_t epoch, FrameSender send, Scheduler& scheduler);
    ~ChatViewModel();

    ChatViewModel(const ChatViewModel&) = delete;
    ChatViewModel& operator=(const ChatViewModel&) = delete;

    /// Asks for the newest page. Does nothing when the guard refuses the read.
    void loadNewest(std::uint32_t count);
    /// The user's explicit reload, admitted even after a failed read or a proven gap.
    void reloadLatest(std::uint32_t count);
    /// Asks for the page before the oldest history row, while older items exist.
    void loadOlderPage(std::uint32_t count);
    /// Handles one frame from the host; frames of other kinds are ignored.
    void receive(const WireFrame& frame);
    /// Applies the pane's catalog facts: exit, ambient state and the request that needs the user.
    void apply(const Pane& pane, const std::vector<Attention>& attention);
    /// The logical connection was lost: the rows stay, and a reload is needed.
    void disconnect();
    /// Tells the host that the chat is no longer shown.
    void unsubscribe();

    /// The view's report after a scroll (`isUserScrolling`) or after the content or layout changed.
    void readerMoved(double distanceFromTail, bool isUserScrolling);
    /// Remembers the reader's offset; a negative one counts as 0, one that is not finite is
    /// ignored.
    void rememberReadingOffset(double offsetY);
    void requestTail();
    /// Scrolls to the row of this item, whatever its generation, and holds it in place.
    void requestItem(std::string_view itemID);
    void pinScroll(std::uint64_t itemIndex);
    bool showsScrollToTail() const { return isAwayFromTail_.value() && !rows_.empty(); }

    const std::string& paneId() const { return paneId_; }
    std::uint64_t epoch() const { return epoch_; }
    const std::optional<ChatState>& state() const { return state_.value(); }
    bool needsRefresh() const { return needsRefresh_.value(); }
    bool historyNeedsReload() const { return historyNeedsReload_.value(); }
    bool isLoading() const { return isLoading_.value(); }
    bool isLoadingHistory() const { return isLoadingHistory_.value(); }
    const std::string& sessionId() const { return sessionId_.value(); }
    const std::string& model() const { return model_.value(); }
    std::uint64_t contextUsedTokens() const { return contextUsedTokens_.value(); }
    /// Ascending by item index.
    const std::vector<Row>& rows() const;
    bool hasMoreBefore() const { return hasMoreBefore_.value(); }
    std::optional<std::uint64_t> pinnedItemIndex() const { return pinnedItemIndex_.value(); }
    const std::optional<PermissionCard>& permissionCard() const { return permissionCard_.value(); }
    const std::optional<PaneExit>& exit() const { return exit_.value(); }
    AmbientState ambient() const { return ambient_.value(); }
    const std::optional<ChatScrollRequest>& scrollRequest() const { return scrollRequest_.value(); }
    bool isAwayFromTail() const { return isAwayFromTail_.value(); }
    double readingOffsetY() const { return readingOffsetY_.value(); }
    std::uint64_t scrollRequestToken() const { return scrollRequestToken_.value(); }

    const QProperty<std::optional<ChatState>>& stateProperty() const { return state_; }
    /// Grows by one whenever `rows()` changes, and only then; the rows themselves are never copied
    /// or compared whole to find out.
    const QProperty<std::uint64_t>& rowsVersionProperty() const { return rowsVersion_; }
    const QProperty<std::optional<ChatScrollRequest>>& scrollRequestProperty() const {
        return scrollRequest_;
    }

private:
    using RowIndices = std::unordered_map<ChatRowIdentity, std::size_t, ChatRowIdentityHash>;

    void sendPage(const ChatSubscribe& request);
    std::optional<std::uint64_t> oldestHistoryIndex() const;
    void applyRefreshRequired();
    void apply(const CatalogSnapshot& catalog);
    /// True for Replace and Merge.
    bool consume(ChatAcceptance acceptance);
    void consumeRows(std::vector<ChatItem> items, bool isReplace);
    std::optional<Row> makeRow(ChatItem item, InlineMarkdownTurn& turn);
    void queueMarkdown(const Row& row);
    void mergeRows(std::vector<Row> news);
    void rebuildRowIndices();
    void rowsChanged();

    void parseLargeMarkdown();
    void cancelMarkdown();
    void writeBack(std::vector<Row> parsed);

    void request(ChatScrollTarget target);

    const std::string paneId_;
    const std::uint64_t epoch_;
    QProperty<std::optional<ChatState>> state_;
    QProperty<bool> needsRefresh_{false};
    QProperty<bool> historyNeedsReload_{false};
    QProperty<bool> isLoading_{false};
    QProperty<bool> isLoadingHistory_{false};
    QProperty<std::string> sessionId_;
    QProperty<std::string> model_;
    QProperty<std::uint64_t> contextUsedTokens_{0};
    std::vector<Row> rows_;
    QProperty<std::uint64_t> rowsVersion_{0};
    QProperty<bool> hasMoreBefore_{false};
    QProperty<std::optional<std::uint64_t>> pinnedItemIndex_;
    QProperty<std::optional<PermissionCard>> permissionCard_;
    QProperty<std::optional<PaneExit>> exit_;
    QProperty<AmbientState> ambient_{AmbientState::unspecified};
    QProperty<std::optional<ChatScrollRequest>> scrollRequest_;
    QProperty<bool> isAwayFromTail_{false};
    QProperty<double> readingOffsetY_{0};
    QProperty<std::uint64_t> scrollRequestToken_{0};

    const FrameSender send_;
    Scheduler& scheduler_;
    ClientChatProjection projection_;
    Task markdownTask_;
    /// Tells the running parse to stop between rows once it is cancelled.
    std::shared_ptr<std::atomic<bool>> markdownStop_;
    RowIndices rowIndices_;
    std::unordered_map<ChatRowIdentity, Row, ChatRowIdentityHash> pendingMarkdown_;
    Lifetime lifetime_;
};

} // namespace velmor
