#include "VelmorKit/Terminal/VoiceInputViewModel.h"

namespace velmor {
namespace {

/// The finished text and a transcript, with one space between them when both are there. Nothing
/// is trimmed: the recognizer's spacing and punctuation stand.
std::string combined(std::string_view committed, std::string_view transcript) {
    if (committed.empty())
        return std::string(transcript);
    if (transcript.empty())
        return std::string(committed);
    std::string joined;
    joined.reserve(committed.size() + 1 + transcript.size());
    joined.append(committed).append(1, ' ').append(transcript);
    return joined;
}

} // namespace

VoiceInputViewModel::VoiceInputViewModel(TerminalInput& terminalInput)
    : terminalInput_(terminalInput) {}

void VoiceInputViewModel::dictationPartial(std::string_view transcript) {
    draft = combined(committedText_.value(), transcript);
}

void VoiceInputViewModel::dictationFinished(std::string_view transcript) {
    std::string merged = combined(committedText_.value(), transcript);
    draft = merged;
    committedText_ = std::move(merged);
}

bool VoiceInputViewModel::send() {
    if (draft.value().empty())
        return false;
    // The text is pasted from a copy, and the model may be gone once the pane's function returns.
    const std::string text = draft.value();
    const auto alive = lifetime_.watch();
    if (!terminalInput_.paste(text))
        return false;
    if (!alive)
        return true;
    draft = std::string();
    committedText_ = std::string();
    return true;
}

} // namespace velmor
