#pragma once

#include "VelmorCoreFFI/ClientChatSubmission.h"
#include "VelmorKit/Chat/ChatComposerFiles.h"
#include "VelmorKit/Chat/ChatComposerVoice.h"
#include "VelmorKit/Chat/HarnessComposer.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <map>
#include <memory>
#include <set>

namespace velmor {

/// The input bar of one agent pane. It holds the draft, sends it as one bracketed paste followed
/// by Return, follows the send until the host confirms or refuses it, and keeps every message
/// whose fate is unknown as a recovery draft. Until the pane's chat is first bound it sends plain
/// terminal pastes; from then on every send passes through the core's submission guard, which
/// allows one attempt at a time, and the draft is cleared only when the host confirms the write.
/// Nothing is sent again automatically. A terminal paste that the host answers with an error is
/// told in `lastError`, and its text comes back to the draft if the draft is still empty.
///
/// So on a pane that holds a chat, bind each state that its transcript admits before anything
/// decides to send: until the first `bind` the composer sends as it does into a terminal, outside
/// the chat's session, and `canSubmit` says nothing of that. The transcript tells its observers
/// of a new state from within its `receive`, before its owner has bound the state here; decide
/// from `chatState()` and `canSubmit()` once both have seen the frame.
///
/// Voice input and the browsing of the workspace for "@" references are collaborators of their
/// own, which the composer drives and forwards to.
/// Main thread only: an operation that writes to the host throws `std::logic_error` when called
/// from another thread, before it changes anything.
class ChatComposer {
public:
    static constexpr Duration answerDeadline = 15s;
    static constexpr std::size_t maxRecoveryDrafts = 256;
    static constexpr std::size_t maxRecoveryBytes = 4 * 1024 * 1024;

    struct RecoveryDraft {
        std::string id;
        std::string text;
        std::vector<std::string> assetIDs;
        bool operator==(const RecoveryDraft&) const = default;
    };

    /// Whether the draft on screen is still the one that was sent.
    using DraftIdentityTest = std::function<bool()>;

    ChatComposer(Scheduler& scheduler, std::string paneId, std::uint64_t epoch, std::string engine,
                 std::string workspaceRoot, FrameSender send,
                 std::unique_ptr<ChatVoiceRecognizer> voiceRecognizer = nullptr);
    ChatComposer(const ChatComposer&) = delete;
    ChatComposer& operator=(const ChatComposer&) = delete;

    /// The chat state that the pane's transcript admitted; the first call turns on rich mode.
    void bind(const std::optional<ChatState>& state);
    void disconnect();
    /// Every frame from the host, unfiltered.
    void receive(const WireFrame& frame);
    void setPresented(bool presented);
    void setTransportWritable(bool writable);

    bool canSubmit() const;
    /// Sends the draft. In terminal mode the asset ids are not used and the draft is cleared once
    /// written; in rich mode it stays until the host confirms.
    bool submitDraft(const std::vector<std::string>& assetIDs);
    /// Sends `text`; `originalDraft` is the draft it was made from when the two differ. True when
    /// the frame was written. In rich mode the core's guard refuses a text over 65,536 bytes or
    /// more than 16 attachments, silently; the recovery budget refuses a send that would pass
    /// `maxRecoveryDrafts` or `maxRecoveryBytes`, and says so in `lastError`. Bytes of the text
    /// that aren't UTF-8 go as U+FFFD, as the user reads them.
    bool submit(std::string_view text, const std::vector<std::string>& assetIDs,
                const std::optional<std::string>& originalDraft,
                DraftIdentityTest draftIdentityMatches);
    /// The user saw the outcome of the last rich send; an unknown one becomes a recovery draft.
    void reviewSubmission();
    bool restoreSubmittedDraft();
    bool restoreRecoveryDraft(std::string_view id);
    bool dismissRecoveryDraft(std::string_view id);
    /// Marks attachment tokens of the draft whose media must be attached again.
    void requireMediaReattachment(const std::set<std::string>& tokens);
    void updateDraftCaret(std::optional<std::int64_t> caretUTF16);
    void setDraft(std::string draft);

    // Voice.
    void beginVoice() { voice_.begin(); }
    void updateVoiceTranscript(std::string_view transcript) { voice_.updateTranscript(transcript); }
    bool releaseVoice(const std::optional<std::string>& transcript) {
        return voice_.release(transcript);
    }
    bool acceptVoiceIntoDraft() { return voice_.acceptIntoDraft(); }
    bool sendVoice();
    void rerecordVoice() { beginVoice(); }
    void cancelVoice() { voice_.cancel(); }
    void dismissVoiceFailure() { voice_.dismissFailure(); }
    void beginDictation() { voice_.beginDictation(); }
    void dictationPartial(std::string_view text) { voice_.dictationPartial(text); }
    void dictationFinished(std::string_view text) { voice_.dictationFinished(text); }

    // Files and tokens.
    void learn(std::string_view workspaceRoot);
    /// Lists a folder of the workspace; an empty sub-path lists the root.
    void browseAtFiles(std::string_view subPath) {
        scheduler_.requireOwnThread();
        files_.browse(subPath);
    }
    void insertAtFile(const DirEntry& entry);
    void insertAtFiles(const std::vector<std::string>& paths);
    void insertToken(std::string_view token);
    void insertHarnessToken(std::string_view token, HarnessPlacement placement);
    std::vector<std::string> slashCommands() const;
    std::function<void()> onWorkspaceRootChange;

    /// The size that a recovery draft of the text and asset ids counts against the budget.
    static std::size_t recoverySize(std::string_view text,
                                    const std::vector<std::string>& assetIDs);

    const std::string& paneId() const { return paneId_; }
    std::uint64_t epoch() const { return epoch_; }
    const std::string& engine() const { return engine_; }
    HarnessComposer& harness() { return harness_; }
    const HarnessComposer& harness() const { return harness_; }

    const std::string& draft() const { return draft_.value(); }
    std::optional<std::int64_t> draftCaretUTF16() const { return draftCaretUTF16_.value(); }
    std::optional<std::int64_t> caretRequest() const { return caretRequest_.value(); }
    const std::string& workspaceRoot() const { return files_.workspaceRoot(); }
    bool isReadOnly() const { return isReadOnly_.value(); }
    bool isTransportWritable() const { return isTransportWritable_.value(); }
    bool isExited() const { return isExited_.value(); }
    const ChatVoiceState& voiceState() const { return voice_.state(); }
    const std::string& voiceTranscript() const { return voice_.transcript(); }
    const std::optional<ChatState>& chatState() const { return chatState_.value(); }
    bool isRichChat() const { return isRichChat_.value(); }
    ChatSubmissionStatus submissionStatus() const { return submissionStatus_.value(); }
    const std::optional<std::string>& submittedDraft() const { return submittedDraft_.value(); }
    const std::vector<std::string>& submittedAssetIDs() const { return submittedAssetIDs_.value(); }
    const std::vector<RecoveryDraft>& recoveryDrafts() const { return recoveryDrafts_.value(); }
    const std::optional<std::string>& lastError() const { return lastError_.value(); }
    const std::vector<DirEntry>& atEntries() const { return files_.entries(); }
    const std::string& atPath() const { return files_.path(); }
    const std::optional<std::string>& refusedPath() const { return files_.refusedPath(); }

    const QProperty<std::string>& draftProperty() const { return draft_; }
    const QProperty<std::optional<std::int64_t>>& caretRequestProperty() const {
        return caretRequest_;
    }
    const QProperty<ChatSubmissionStatus>& submissionStatusProperty() const {
        return submissionStatus_;
    }
    const QProperty<std::vector<RecoveryDraft>>& recoveryDraftsProperty() const {
        return recoveryDrafts_;
    }
    const QProperty<std::optional<std::string>>& lastErrorProperty() const { return lastError_; }
    const QProperty<ChatVoiceState>& voiceStateProperty() const { return voice_.stateProperty(); }
    const QProperty<std::vector<DirEntry>>& atEntriesProperty() const {
        return files_.entriesProperty();
    }

private:
    bool submitTerminal(std::string_view text, const std::vector<std::string>& assetIDs,
                        const std::optional<std::string>& originalDraft);
    bool submitRich(std::string_view text, const std::vector<std::string>& assetIDs,
                    const std::optional<std::string>& originalDraft,
                    DraftIdentityTest draftIdentityMatches);
    bool isSendable() const;
    bool validatesRestoredMedia(std::string_view text, const std::vector<std::string>& assetIDs,
                                const std::optional<std::string>& originalDraft);
    void refreshStatus();
    void cancelDeadline();
    void settleAck(const Ack& ack);
    void settleError(const ErrorFrame& error);
    void settleTerminalError(const ErrorFrame& error);
    void apply(const CatalogSnapshot& catalog);
    void becomeReadOnly();

    Scheduler& scheduler_;
    const std::string paneId_;
    const std::uint64_t epoch_;
    const std::string engine_;
    FrameSender send_;
    HarnessComposer harness_;
    ClientChatSubmission submission_;

    QProperty<std::optional<std::int64_t>> draftCaretUTF16_;
    QProperty<std::optional<std::int64_t>> caretRequest_;
    QProperty<bool> isReadOnly_{false};
    bool isPresented_ = true;
    QProperty<bool> isTransportWritable_{true};
    QProperty<bool> isExited_{false};
    QProperty<std::string> draft_;
    std::set<std::string> missingMediaTokens_;
    QProperty<std::optional<ChatState>> chatState_;
    QProperty<bool> isRichChat_{false};
    QProperty<ChatSubmissionStatus> submissionStatus_{ChatSubmissionStatus::idle};
    QProperty<std::optional<std::string>> submittedDraft_;
    QProperty<std::vector<std::string>> submittedAssetIDs_;
    QProperty<std::vector<RecoveryDraft>> recoveryDrafts_;
    QProperty<std::optional<std::string>> lastError_;
    std::size_t recoveryBytes_ = 0;
    std::optional<ChatRoute> refusedSource_;
    Task responseDeadline_;
    DraftIdentityTest pendingDraftIdentityMatches_;
    /// The texts of the terminal-mode sends since the last disconnect that the host hasn't
    /// answered yet, by the sequence numbers of their frames.
    std::map<std::uint64_t, std::string> sentTexts_;
    ChatComposerFiles files_;
    Lifetime lifetime_;
    /// Last, so that its recognizer is cancelled while the rest of the composer still stands.
    ChatComposerVoice voice_;
};

} // namespace velmor
