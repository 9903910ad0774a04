#pragma once

#include "VelmorKit/Terminal/TerminalInput.h"
#include "VelmorPlatform/Lifetime.h"

#include <QProperty>

#include <string>
#include <string_view>

namespace velmor {

/// Dictation typed into a terminal pane. The embedding application's speech recognizer feeds it:
/// each partial transcript is the whole of the current utterance so far, and each utterance ends
/// with one final transcript. The finished utterances, joined by single spaces, and then the live
/// one make up `draft`, which the user may edit until the next transcript rebuilds it. Starting
/// and stopping the recognizer is the caller's. Main thread only.
class VoiceInputViewModel {
public:
    explicit VoiceInputViewModel(TerminalInput& terminalInput);

    /// What will be sent. The screen may set it.
    QProperty<std::string> draft;

    /// The finished utterances since the last successful send.
    const std::string& committedText() const { return committedText_.value(); }
    TerminalInput& terminalInput() const { return terminalInput_; }

    /// The current utterance so far; `draft` becomes the finished text and this one.
    void dictationPartial(std::string_view transcript);
    /// The utterance's final transcript, which joins the finished text.
    void dictationFinished(std::string_view transcript);

    /// Pastes `draft` into the pane and starts afresh. False, keeping both texts, when the draft is
    /// empty or the pane did not take it (no input authority, not presented, not writable, or the
    /// text could not be sent), so that nothing dictated is lost.
    bool send();

private:
    TerminalInput& terminalInput_;
    QProperty<std::string> committedText_;
    Lifetime lifetime_;
};

} // namespace velmor
