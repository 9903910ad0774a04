#include "VelmorKit/Chat/ChatComposerVoice.h"

#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/UpdateGroup.h"

namespace velmor {
namespace {

using Voice = ChatVoiceState;

constexpr std::string_view readOnlyVoice = "Voice unavailable while this pane is read-only.";
constexpr std::string_view exitedVoice = "Voice unavailable while this pane is exited.";
constexpr std::string_view noRecognizer = "Voice input is unavailable on this device.";

/// The existing text and a transcript, each trimmed, joined by one space when both are there.
std::string joinedVoiceText(std::string_view text, std::string_view transcript) {
    const std::string_view a = Text::trimmed(text);
    const std::string_view b = Text::trimmed(transcript);
    if (a.empty() || b.empty())
        return std::string(a.empty() ? b : a);
    return std::string(a) + " " + std::string(b);
}

} // namespace

ChatComposerVoice::ChatComposerVoice(Pane pane, std::unique_ptr<ChatVoiceRecognizer> recognizer)
    : pane_(std::move(pane)), recognizer_(std::move(recognizer)) {}

ChatComposerVoice::~ChatComposerVoice() {
    lifetime_.renew(); // so that nothing the recognizer calls back reaches a voice on its way out
    if (recognizer_)
        recognizer_->cancel();
}

bool ChatComposerVoice::canSpeak() const {
    return !pane_.isReadOnly() && !pane_.isExited();
}

bool ChatComposerVoice::isListening() const {
    return std::holds_alternative<Voice::Listening>(state_.value());
}

void ChatComposerVoice::begin() {
    if (!pane_.isListenable())
        return;
    if (pane_.isReadOnly()) {
        state_ = Voice::Failed{std::string(readOnlyVoice)};
        return;
    }
    if (pane_.isExited()) {
        state_ = Voice::Failed{std::string(exitedVoice)};
        return;
    }
    if (!recognizer_) {
        state_ = Voice::Failed{std::string(noRecognizer)};
        return;
    }
    transcript_ = std::string();
    state_ = Voice::Listening{};
    recognizer_->start(
        lifetime_.guard([this](std::string_view transcript) { updateTranscript(transcript); }),
        lifetime_.guard([this](std::string_view message) { fail(message); }));
}

void ChatComposerVoice::fail(std::string_view message) {
    if (!isListening())
        return;
    // Taken before the cancel, which may release what the message points into.
    std::string shown(message);
    recognizer_->cancel();
    transcript_ = std::string();
    state_ = Voice::Failed{std::move(shown)};
}

void ChatComposerVoice::updateTranscript(std::string_view transcript) {
    if (!isListening() || !canSpeak())
        return;
    transcript_ = std::string(Text::trimmed(transcript));
}

bool ChatComposerVoice::release(const std::optional<std::string>& transcript) {
    if (!isListening() || !canSpeak())
        return false;
    if (recognizer_)
        recognizer_->stop();
    if (transcript)
        updateTranscript(*transcript);
    state_ = Voice::Review{};
    return true;
}

bool ChatComposerVoice::acceptIntoDraft() {
    if (!std::holds_alternative<Voice::Review>(state_.value()) || !canSpeak())
        return false;
    const std::string_view transcript = Text::trimmed(transcript_.value());
    if (transcript.empty())
        return false;
    // Observers of the draft may free the pane, and with it the voice: they hear of the draft with
    // the voice's state, once the voice is done.
    const UpdateGroup group;
    pane_.setDraft(joinedVoiceText(pane_.draft(), transcript));
    transcript_ = std::string();
    state_ = Voice::Idle{};
    return true;
}

void ChatComposerVoice::cancel() {
    if (!isListening())
        return;
    if (recognizer_)
        recognizer_->cancel();
    transcript_ = std::string();
    state_ = Voice::Idle{};
}

void ChatComposerVoice::stop() {
    if (recognizer_)
        recognizer_->cancel();
    transcript_ = std::string();
    const auto& state = state_.value();
    if (std::holds_alternative<Voice::Listening>(state) ||
        std::holds_alternative<Voice::Review>(state))
        state_ = Voice::Idle{};
}

void ChatComposerVoice::dismissFailure() {
    if (std::holds_alternative<Voice::Failed>(state_.value()))
        state_ = Voice::Idle{};
}

void ChatComposerVoice::beginDictation() {
    if (!pane_.isListenable() || !canSpeak())
        return;
    dictationBaseDraft_ = pane_.draft();
    transcript_ = std::string();
    state_ = Voice::Listening{};
}

void ChatComposerVoice::dictationPartial(std::string_view text) {
    if (!isListening() || !canSpeak())
        return;
    transcript_ = std::string(Text::trimmed(text));
    pane_.setDraft(joinedVoiceText(dictationBaseDraft_, transcript_.value()));
}

void ChatComposerVoice::dictationFinished(std::string_view text) {
    if (!isListening() || !canSpeak())
        return;
    const UpdateGroup group;
    dictationPartial(text);
    state_ = Voice::Idle{};
    dictationBaseDraft_ = pane_.draft();
}

} // namespace velmor
