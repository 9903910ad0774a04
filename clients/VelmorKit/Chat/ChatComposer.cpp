#include "VelmorKit/Chat/ChatComposer.h"

#include "VelmorCoreFFI/Runtime/Utf8.h"
#include "VelmorKit/Chat/HarnessCompletion.h"
#include "VelmorKit/Chat/VelmorFilesSheet.h"
#include "VelmorPlatform/Random.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

#include <algorithm>

namespace velmor {
namespace {

constexpr std::string_view budgetExhausted = "Message not sent. Review saved drafts to free space.";
/// A message whose draft alone outgrows the budget, which no saved draft stands in the way of.
constexpr std::string_view beyondBudget = "Message not sent. It is too long to keep as a draft.";
constexpr std::string_view reattachMedia = "Reattach missing attachments before sending.";
/// The host answered a terminal paste of the composer's own with an error.
constexpr std::string_view refusedByHost = "Message not sent. The host refused it.";
/// The host answered it, but could not tell whether the paste reached the pane.
constexpr std::string_view unconfirmedByHost =
    "The host could not confirm that the message arrived.";

/// What ends the host's bracketed paste early, and what no terminal paste may carry.
constexpr std::string_view pasteEndMarker = "\x1b[201~";

bool isUsable(ChatHealth health) {
    return health == ChatHealth::ready || health == ChatHealth::partial;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// A terminal paste that would break out of the host's bracketed paste, or be cut at a NUL.
bool escapesPaste(std::string_view text) {
    return contains(text, pasteEndMarker) || contains(text, std::string_view("\0", 1));
}

} // namespace

ChatComposer::ChatComposer(Scheduler& scheduler, std::string paneId, std::uint64_t epoch,
                           std::string engine, std::string workspaceRoot, FrameSender send,
                           std::unique_ptr<ChatVoiceRecognizer> voiceRecognizer)
    : scheduler_(scheduler), paneId_(std::move(paneId)), epoch_(epoch), engine_(std::move(engine)),
      send_(requireSender(std::move(send))), harness_(scheduler, paneId_, epoch_, send_),
      submission_(paneId_, epoch_), files_(std::move(workspaceRoot), send_),
      voice_(ChatComposerVoice::Pane{
                 .isListenable = [this] { return isPresented_ && isTransportWritable_.value(); },
                 .isReadOnly = [this] { return isReadOnly_.value(); },
                 .isExited = [this] { return isExited_.value(); },
                 .draft = [this]() -> const std::string& { return draft_.value(); },
                 .setDraft = [this](std::string draft) { setDraft(std::move(draft)); },
             },
             std::move(voiceRecognizer)) {}

std::size_t ChatComposer::recoverySize(std::string_view text,
                                       const std::vector<std::string>& assetIDs) {
    std::size_t size = text.size();
    for (const std::string& id : assetIDs)
        size += id.size();
    return size;
}

void ChatComposer::setDraft(std::string draft) {
    // Observers hear of the draft with the carets that it moves, once the composer is done: one of
    // them may free it.
    const UpdateGroup group;
    draft_ = std::move(draft);
    const std::string& text = draft_.value();
    std::erase_if(missingMediaTokens_,
                  [&](const std::string& token) { return !contains(text, token); });
    const auto length = static_cast<std::int64_t>(Text::utf16Length(text));
    const auto outside = [&](const std::optional<std::int64_t>& caret) {
        return caret && (*caret < 0 || *caret > length);
    };
    if (outside(draftCaretUTF16_.value()))
        draftCaretUTF16_ = std::nullopt;
    if (outside(caretRequest_.value()))
        caretRequest_ = std::nullopt;
}

void ChatComposer::updateDraftCaret(std::optional<std::int64_t> caretUTF16) {
    draftCaretUTF16_ = caretUTF16;
    caretRequest_ = std::nullopt;
}

bool ChatComposer::isSendable() const {
    return isPresented_ && isTransportWritable_.value() && !isReadOnly_.value() &&
           !isExited_.value();
}

bool ChatComposer::canSubmit() const {
    if (!isSendable())
        return false;
    if (!isRichChat_.value())
        return true;
    const auto& state = chatState_.value();
    if (!state || !isUsable(state->health) || !state->capabilities ||
        state->capabilities->inputMode == ChatInputMode::unsupported)
        return false;
    const auto status = submissionStatus_.value();
    return status == ChatSubmissionStatus::idle || status == ChatSubmissionStatus::hostWritten ||
           status == ChatSubmissionStatus::refused;
}

bool ChatComposer::submitDraft(const std::vector<std::string>& assetIDs) {
    const std::string text = draft_.value();
    if (isRichChat_.value())
        return submit(text, assetIDs, std::nullopt, [] { return true; });
    const auto alive = lifetime_.watch();
    if (!submit(text, {}, std::nullopt, [] { return true; }))
        return false;
    if (alive)
        setDraft(std::string());
    return true;
}

bool ChatComposer::submit(std::string_view text, const std::vector<std::string>& assetIDs,
                          const std::optional<std::string>& originalDraft,
                          DraftIdentityTest draftIdentityMatches) {
    scheduler_.requireOwnThread();
    // The sender, or an observer of what the send changed, may free the composer: observers hear
    // of the changes once it is done with them.
    const UpdateGroup group;
    if (isRichChat_.value())
        return submitRich(text, assetIDs, originalDraft, std::move(draftIdentityMatches));
    return submitTerminal(text, assetIDs, originalDraft);
}

bool ChatComposer::validatesRestoredMedia(std::string_view text,
                                          const std::vector<std::string>& assetIDs,
                                          const std::optional<std::string>& originalDraft) {
    const bool fails = std::ranges::any_of(missingMediaTokens_, [&](const std::string& token) {
        return contains(text, token) ||
               (assetIDs.empty() && originalDraft && contains(*originalDraft, token));
    });
    if (fails)
        lastError_ = std::string(reattachMedia);
    return !fails;
}

bool ChatComposer::submitTerminal(std::string_view text, const std::vector<std::string>& assetIDs,
                                  const std::optional<std::string>& originalDraft) {
    if (!isSendable() || !assetIDs.empty())
        return false;
    lastError_ = std::nullopt;
    if (!validatesRestoredMedia(text, assetIDs, originalDraft))
        return false;
    // The rich path has the core's guard refuse these; a terminal paste must be refused here.
    if (escapesPaste(text))
        return false;
    ChatSend message;
    message.paneId = paneId_;
    message.epoch = epoch_;
    message.text = std::string(text);
    const auto alive = lifetime_.watch();
    const auto sequence = send_(FrameBody(std::move(message)));
    if (!alive || !sequence)
        return sequence.has_value();
    sentTexts_.insert_or_assign(*sequence, std::string(text));
    return true;
}

bool ChatComposer::submitRich(std::string_view text, const std::vector<std::string>& assetIDs,
                              const std::optional<std::string>& originalDraft,
                              DraftIdentityTest draftIdentityMatches) {
    if (!isSendable() || !chatState_.value())
        return false;
    lastError_ = std::nullopt;
    if (!validatesRestoredMedia(text, assetIDs, originalDraft))
        return false;
    const std::string kept = originalDraft.value_or(std::string(text));
    const std::size_t size = recoverySize(kept, assetIDs);
    if (size > maxRecoveryBytes) {
        lastError_ = std::string(beyondBudget);
        return false;
    }
    if (recoveryDrafts_.value().size() >= maxRecoveryDrafts ||
        recoveryBytes_ + size > maxRecoveryBytes) {
        lastError_ = std::string(budgetExhausted);
        return false;
    }
    std::optional<ChatSend> prepared;
    try {
        // The core refuses text that isn't UTF-8; the user reads such bytes as U+FFFD, and
        // that is what goes.
        prepared = submission_.prepare(*chatState_.value(), wellFormedUtf8(text), assetIDs);
    } catch (const CoreCallError&) {
        return false;
    }
    submittedDraft_ = kept;
    submittedAssetIDs_ = assetIDs;
    const auto alive = lifetime_.watch();
    const auto sequence = send_(FrameBody(std::move(*prepared)));
    if (!alive)
        return sequence.has_value();
    bool recorded = false;
    if (sequence) {
        try {
            submission_.recordRequest(*sequence);
            recorded = true;
        } catch (const CoreCallError&) {
        }
    }
    if (!recorded) {
        submission_.transportFailed();
        refreshStatus();
        return false;
    }
    pendingDraftIdentityMatches_ = std::move(draftIdentityMatches);
    refreshStatus();
    responseDeadline_ = scheduler_.after(answerDeadline, [this] {
        submission_.transportFailed();
        refreshStatus();
        pendingDraftIdentityMatches_ = nullptr;
    });
    return true;
}

void ChatComposer::refreshStatus() {
    submissionStatus_ = submission_.status();
}

void ChatComposer::cancelDeadline() {
    responseDeadline_.cancel();
}

void ChatComposer::receive(const WireFrame& frame) {
    // A frame may end the pane; the composer's observers hear of all it changed once the composer
    // is done with it, as one of them may free the composer.
    const UpdateGroup group;
    // The harness may send, or run a terminal action, either of which may free the composer; it
    // does so only for a harness reply, which the composer itself doesn't look at.
    harness_.receive(frame);
    std::visit(
        [this]<class Body>(const Body& body) {
            if constexpr (std::is_same_v<Body, Ack>)
                settleAck(body);
            else if constexpr (std::is_same_v<Body, ErrorFrame>)
                settleError(body);
            else if constexpr (std::is_same_v<Body, CatalogSnapshot>)
                apply(body);
            else if constexpr (std::is_same_v<Body, CatalogEvent>) {
                if (body.snapshot)
                    apply(*body.snapshot);
            } else if constexpr (std::is_same_v<Body, DirListing>)
                files_.receive(body);
        },
        static_cast<const FrameBody::variant&>(frame.body));
}

void ChatComposer::settleAck(const Ack& ack) {
    // A terminal paste that the host took needs no keeping.
    sentTexts_.erase(ack.inReplyTo);
    if (!isRichChat_.value() || !submission_.acceptAck(ack))
        return;
    cancelDeadline();
    refreshStatus();
    const bool matches = pendingDraftIdentityMatches_ ? pendingDraftIdentityMatches_() : true;
    pendingDraftIdentityMatches_ = nullptr;
    if (submittedDraft_.value() && draft_.value() == *submittedDraft_.value() && matches)
        setDraft(std::string());
    submittedDraft_ = std::nullopt;
}

void ChatComposer::settleError(const ErrorFrame& error) {
    if (isRichChat_.value() && submission_.acceptError(error)) {
        cancelDeadline();
        refreshStatus();
        pendingDraftIdentityMatches_ = nullptr;
        if (error.code == ErrorCode::stale) {
            if (const auto& state = chatState_.value())
                refusedSource_ = ChatRoute{paneId_, epoch_, state->sessionId, state->generation};
            becomeReadOnly();
        }
        return;
    }
    if (files_.refuse(error))
        return;
    settleTerminalError(error);
}

void ChatComposer::settleTerminalError(const ErrorFrame& error) {
    const auto sent = sentTexts_.find(error.inReplyTo);
    if (sent == sentTexts_.end())
        return;
    std::string text = std::move(sent->second);
    sentTexts_.erase(sent);
    // The draft was cleared when the paste was written; the user gets the text back to send
    // again, unless they have begun another.
    const bool unconfirmed =
        error.code == ErrorCode::unspecified || error.code == ErrorCode::outcomeUnknown;
    lastError_ = std::string(unconfirmed ? unconfirmedByHost : refusedByHost);
    if (draft_.value().empty())
        setDraft(std::move(text));
    if (error.code == ErrorCode::stale)
        becomeReadOnly();
}

void ChatComposer::becomeReadOnly() {
    isReadOnly_ = true;
    voice_.stop();
}

void ChatComposer::apply(const CatalogSnapshot& catalog) {
    const auto row = std::ranges::find(catalog.panes, paneId_, &Pane::paneId);
    if (row == catalog.panes.end() || !row->exit)
        return;
    isExited_ = true;
    disconnect();
}

void ChatComposer::bind(const std::optional<ChatState>& state) {
    harness_.bind(state);
    isRichChat_ = true;
    if (refusedSource_ && state && state->epoch == epoch_ && isUsable(state->health) &&
        (state->sessionId != refusedSource_->sessionId ||
         state->generation != refusedSource_->generation)) {
        refusedSource_.reset();
        isReadOnly_ = false;
    }
    if (state) {
        submission_.observeSource(*state);
        refreshStatus();
        if (submissionStatus_.value() != ChatSubmissionStatus::pending) {
            cancelDeadline();
            pendingDraftIdentityMatches_ = nullptr;
        }
    }
    chatState_ = state;
}

void ChatComposer::disconnect() {
    harness_.disconnect();
    cancelDeadline();
    pendingDraftIdentityMatches_ = nullptr;
    chatState_ = std::nullopt;
    sentTexts_.clear();
    files_.disconnect();
    submission_.disconnect();
    refreshStatus();
    voice_.stop();
}

void ChatComposer::reviewSubmission() {
    std::optional<RecoveryDraft> saved;
    if (submissionStatus_.value() == ChatSubmissionStatus::unknown && submittedDraft_.value())
        saved = RecoveryDraft{randomUUID(), *submittedDraft_.value(), submittedAssetIDs_.value()};
    if (!submission_.resetAfterReview())
        return;
    pendingDraftIdentityMatches_ = nullptr;
    if (saved) {
        recoveryBytes_ += recoverySize(saved->text, saved->assetIDs);
        auto drafts = recoveryDrafts_.value();
        drafts.push_back(std::move(*saved));
        recoveryDrafts_ = std::move(drafts);
        submittedDraft_ = std::nullopt;
        submittedAssetIDs_ = std::vector<std::string>();
    }
    refreshStatus();
}

bool ChatComposer::restoreSubmittedDraft() {
    if (!draft_.value().empty() || !submittedDraft_.value())
        return false;
    setDraft(*submittedDraft_.value());
    return true;
}

bool ChatComposer::restoreRecoveryDraft(std::string_view id) {
    if (!draft_.value().empty())
        return false;
    const auto& drafts = recoveryDrafts_.value();
    const auto found = std::ranges::find(drafts, id, &RecoveryDraft::id);
    if (found == drafts.end())
        return false;
    setDraft(found->text);
    return true;
}

bool ChatComposer::dismissRecoveryDraft(std::string_view id) {
    auto drafts = recoveryDrafts_.value();
    const auto found = std::ranges::find(drafts, id, &RecoveryDraft::id);
    if (found == drafts.end())
        return false;
    recoveryBytes_ -= recoverySize(found->text, found->assetIDs);
    drafts.erase(found);
    recoveryDrafts_ = std::move(drafts);
    lastError_ = std::nullopt;
    return true;
}

void ChatComposer::requireMediaReattachment(const std::set<std::string>& tokens) {
    for (const std::string& token : tokens)
        if (contains(draft_.value(), token))
            missingMediaTokens_.insert(token);
}

void ChatComposer::insertAtFiles(const std::vector<std::string>& paths) {
    setDraft(VelmorFilesSheet::draft(draft_.value(), paths));
}

void ChatComposer::insertAtFile(const DirEntry& entry) {
    insertAtFiles({entry.name});
}

void ChatComposer::insertToken(std::string_view token) {
    setDraft(token.empty() ? draft_.value() : VelmorFilesSheet::appending(token, draft_.value()));
}

void ChatComposer::insertHarnessToken(std::string_view token, HarnessPlacement placement) {
    const UpdateGroup group;
    auto result =
        HarnessCompletion::inserting(token, draft_.value(), draftCaretUTF16_.value(), placement);
    setDraft(std::move(result.draft));
    draftCaretUTF16_ = result.caretUTF16;
    caretRequest_ = result.caretUTF16;
}

std::vector<std::string> ChatComposer::slashCommands() const {
    std::vector<std::string> tokens;
    for (const HarnessEntry& entry : harness_.entries())
        if (entry.kind == HarnessEntryKind::command)
            tokens.push_back(entry.token);
    return tokens;
}

void ChatComposer::setPresented(bool presented) {
    isPresented_ = presented;
    harness_.setTransportWritable(presented && isTransportWritable_.value());
    if (!presented)
        voice_.cancel();
}

void ChatComposer::setTransportWritable(bool writable) {
    isTransportWritable_ = writable;
    harness_.setTransportWritable(writable && isPresented_);
    if (!writable)
        voice_.stop();
}

bool ChatComposer::sendVoice() {
    // An observer of the joined draft may free the composer: it hears of it once the draft is sent.
    const UpdateGroup group;
    return voice_.acceptIntoDraft() && submitDraft({});
}

void ChatComposer::learn(std::string_view workspaceRoot) {
    if (files_.learn(workspaceRoot) && onWorkspaceRootChange)
        onWorkspaceRootChange();
}

} // namespace velmor
