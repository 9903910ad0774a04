#include "VelmorKit/Terminal/TerminalInput.h"

namespace velmor {

TerminalInput::TerminalInput()
    : sendText_([](std::string_view) { return false; }),
      sendKey_([](TerminalKey, const TerminalModifiers&) { return false; }) {
    acceptsInput_.setBinding([this] {
        return hasAuthority_.value() && isPresented_.value() && isTransportWritable_.value();
    });
}

void TerminalInput::bind(SendText sendText, SendKey sendKey) {
    sendText_ = std::move(sendText);
    sendKey_ = std::move(sendKey);
}

bool TerminalInput::paste(std::string_view text) {
    if (!acceptsInput() || text.empty()) {
        return false;
    }
    // A copy, so that a function that rebinds the input does not destroy itself while running.
    const SendText send = sendText_;
    return send && send(text);
}

bool TerminalInput::press(TerminalKey key, const TerminalModifiers& modifiers) {
    if (!acceptsInput()) {
        return false;
    }
    const SendKey send = sendKey_;
    return send && send(key, modifiers);
}

} // namespace velmor
