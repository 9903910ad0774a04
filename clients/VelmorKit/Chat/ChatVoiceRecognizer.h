#pragma once

#include <functional>
#include <string_view>

namespace velmor {

/// A speech recognizer, supplied by the application that embeds the library. Every call, and
/// every callback, happens on the main thread.
class ChatVoiceRecognizer {
public:
    virtual ~ChatVoiceRecognizer() = default;

    /// Begins listening. `onTranscript` gets the whole transcript so far, any number of times;
    /// `onFailure` gets a message for the user.
    virtual void start(std::function<void(std::string_view transcript)> onTranscript,
                       std::function<void(std::string_view message)> onFailure) = 0;
    /// Finishes listening.
    virtual void stop() = 0;
    /// Abandons listening; later callbacks don't matter.
    virtual void cancel() = 0;
};

} // namespace velmor
