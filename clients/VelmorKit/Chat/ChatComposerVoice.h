#pragma once

#include "VelmorKit/Chat/ChatVoiceRecognizer.h"
#include "VelmorPlatform/Lifetime.h"
#include "VelmorPlatform/Variant.h"

#include <QProperty>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

struct ChatVoiceStateCases {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Listening {
        bool operator==(const Listening&) const = default;
    };
    struct Review {
        bool operator==(const Review&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
};
/// Where voice input stands; a failure carries its message for the user.
struct ChatVoiceState
    : Union<ChatVoiceStateCases, ChatVoiceStateCases::Idle, ChatVoiceStateCases::Listening,
            ChatVoiceStateCases::Review, ChatVoiceStateCases::Failed> {
    using Union::Union;
};

/// The voice input of a chat composer. A voice message is heard through the embedding
/// application's recognizer, waits for review once released, and then joins the draft; system
/// dictation instead rewrites the draft live, after the text it found there. Both share one state
/// and one transcript, and are refused while the pane is read-only or has exited. The recognizer's
/// callbacks may arrive after this is gone; they are then ignored. Main thread only.
class ChatComposerVoice {
public:
    /// What the voice input asks of its composer.
    struct Pane {
        /// Whether the pane's input is on screen and its transport can write.
        std::function<bool()> isListenable;
        std::function<bool()> isReadOnly;
        std::function<bool()> isExited;
        std::function<const std::string&()> draft;
        /// Replaces the draft as an edit by the user would.
        std::function<void(std::string)> setDraft;
    };

    ChatComposerVoice(Pane pane, std::unique_ptr<ChatVoiceRecognizer> recognizer);
    ChatComposerVoice(const ChatComposerVoice&) = delete;
    ChatComposerVoice& operator=(const ChatComposerVoice&) = delete;
    ~ChatComposerVoice();

    /// Starts the recognizer, also while it already listens; a refusal shows as a failure.
    void begin();
    void updateTranscript(std::string_view transcript);
    /// Ends listening and waits for review; `transcript`, when given, is the last word.
    bool release(const std::optional<std::string>& transcript);
    /// Joins a reviewed, non-blank transcript to the draft.
    bool acceptIntoDraft();
    /// Abandons listening; a review or a failure stays.
    void cancel();
    /// Abandons listening or review because the pane can no longer send; a failure stays.
    void stop();
    void dismissFailure();

    void beginDictation();
    /// Rebuilds the draft from the text found when dictation began and `text`.
    void dictationPartial(std::string_view text);
    void dictationFinished(std::string_view text);

    const ChatVoiceState& state() const { return state_.value(); }
    const std::string& transcript() const { return transcript_.value(); }
    const QProperty<ChatVoiceState>& stateProperty() const { return state_; }

private:
    bool canSpeak() const;
    bool isListening() const;
    void fail(std::string_view message);

    const Pane pane_;
    std::unique_ptr<ChatVoiceRecognizer> recognizer_;
    QProperty<ChatVoiceState> state_;
    QProperty<std::string> transcript_;
    std::string dictationBaseDraft_;
    /// Lets recognizer callbacks that outlive this see that it is gone.
    Lifetime lifetime_;
};

} // namespace velmor
