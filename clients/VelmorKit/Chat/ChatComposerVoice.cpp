#include "VelmorKit/Chat/ChatComposer.h"

#include "VelmorPlatform/Text.h"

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

bool ChatComposer::canSpeak() const {
    return !isReadOnly_.value() && !isExited_.value();
}

void ChatComposer::beginVoice() {
    if (!isPresented_ || !isTransportWritable_.value())
        return;
    if (isReadOnly_.value()) {
        voiceState_ = Voice::Failed{std::string(readOnlyVoice)};
        return;
    }
    if (isExited_.value()) {
        voiceState_ = Voice::Failed{std::string(exitedVoice)};
        return;
    }
    if (!voiceRecognizer_) {
        voiceState_ = Voice::Failed{std::string(noRecognizer)};
        return;
    }
    voiceTranscript_ = std::string();
    voiceState_ = Voice::Listening{};
    const std::weak_ptr<ChatComposer*> weak = self_;
    voiceRecognizer_->start(
        [weak](std::string_view transcript) {
            if (const auto composer = weak.lock())
                (*composer)->updateVoiceTranscript(transcript);
        },
        [weak](std::string_view message) {
            const auto composer = weak.lock();
            if (!composer)
                return;
            ChatComposer& self = **composer;
            if (!std::holds_alternative<Voice::Listening>(self.voiceState_.value()))
                return;
            // Taken before the cancel, which may release what the message points into.
            std::string shown(message);
            self.voiceRecognizer_->cancel();
            self.voiceTranscript_ = std::string();
            self.voiceState_ = Voice::Failed{std::move(shown)};
        });
}

void ChatComposer::updateVoiceTranscript(std::string_view transcript) {
    if (!std::holds_alternative<Voice::Listening>(voiceState_.value()) || !canSpeak())
        return;
    voiceTranscript_ = std::string(Text::trimmed(transcript));
}

bool ChatComposer::releaseVoice(const std::optional<std::string>& transcript) {
    if (!std::holds_alternative<Voice::Listening>(voiceState_.value()) || !canSpeak())
        return false;
    if (voiceRecognizer_)
        voiceRecognizer_->stop();
    if (transcript)
        updateVoiceTranscript(*transcript);
    voiceState_ = Voice::Review{};
    return true;
}

bool ChatComposer::acceptVoiceIntoDraft() {
    if (!std::holds_alternative<Voice::Review>(voiceState_.value()) || !canSpeak())
        return false;
    const std::string_view transcript = Text::trimmed(voiceTranscript_.value());
    if (transcript.empty())
        return false;
    std::string joined = joinedVoiceText(draft_.value(), transcript);
    setDraft(std::move(joined));
    voiceTranscript_ = std::string();
    voiceState_ = Voice::Idle{};
    return true;
}

bool ChatComposer::sendVoice() {
    return acceptVoiceIntoDraft() && submitDraft({});
}

void ChatComposer::cancelVoice() {
    if (!std::holds_alternative<Voice::Listening>(voiceState_.value()))
        return;
    if (voiceRecognizer_)
        voiceRecognizer_->cancel();
    voiceTranscript_ = std::string();
    voiceState_ = Voice::Idle{};
}

void ChatComposer::stopVoice() {
    if (voiceRecognizer_)
        voiceRecognizer_->cancel();
    voiceTranscript_ = std::string();
    const auto& state = voiceState_.value();
    if (std::holds_alternative<Voice::Listening>(state) ||
        std::holds_alternative<Voice::Review>(state))
        voiceState_ = Voice::Idle{};
}

void ChatComposer::dismissVoiceFailure() {
    if (std::holds_alternative<Voice::Failed>(voiceState_.value()))
        voiceState_ = Voice::Idle{};
}

void ChatComposer::beginDictation() {
    if (!isPresented_ || !isTransportWritable_.value() || !canSpeak())
        return;
    dictationBaseDraft_ = draft_.value();
    voiceTranscript_ = std::string();
    voiceState_ = Voice::Listening{};
}

void ChatComposer::dictationPartial(std::string_view text) {
    if (!std::holds_alternative<Voice::Listening>(voiceState_.value()) || !canSpeak())
        return;
    voiceTranscript_ = std::string(Text::trimmed(text));
    setDraft(joinedVoiceText(dictationBaseDraft_, voiceTranscript_.value()));
}

void ChatComposer::dictationFinished(std::string_view text) {
    if (!std::holds_alternative<Voice::Listening>(voiceState_.value()) || !canSpeak())
        return;
    dictationPartial(text);
    voiceState_ = Voice::Idle{};
    dictationBaseDraft_ = draft_.value();
}

} // namespace velmor
