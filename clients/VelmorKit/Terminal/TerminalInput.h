#pragma once

#include "VelmorKit/Terminal/TerminalModels.h"

#include <QProperty>

#include <functional>
#include <string>
#include <string_view>

namespace velmor {

/// The input channel of one terminal pane. Text and keys pass only while the attachment holds
/// authority, the pane is presented and the transport is writable. Until `bind` installs the
/// embedding application's functions, nothing is sent. Main thread only.
class TerminalInput {
public:
    using SendText = std::function<bool(std::string_view text)>;
    using SendKey = std::function<bool(TerminalKey key, const TerminalModifiers& modifiers)>;

    TerminalInput();

    /// Installs the functions that deliver text and keys; each returns whether it sent.
    void bind(SendText sendText, SendKey sendKey);

    /// Hands non-empty text to the bound function; false, sending nothing, when input is closed.
    bool paste(std::string_view text);
    /// Hands a key to the bound function under the same gate.
    bool press(TerminalKey key, const TerminalModifiers& modifiers = {});

    void setHasAuthority(bool value) { hasAuthority_ = value; }
    void setPresented(bool value) { isPresented_ = value; }
    void setTransportWritable(bool value) { isTransportWritable_ = value; }

    bool hasAuthority() const { return hasAuthority_.value(); }
    bool isPresented() const { return isPresented_.value(); }
    bool isTransportWritable() const { return isTransportWritable_.value(); }
    bool acceptsInput() const { return acceptsInput_.value(); }
    /// Calls `changed` whenever `acceptsInput` changes, for as long as the notifier lives.
    QPropertyNotifier observeAcceptsInput(std::function<void()> changed) const {
        return acceptsInput_.addNotifier(std::move(changed));
    }

private:
    SendText sendText_;
    SendKey sendKey_;
    QProperty<bool> hasAuthority_{false};
    QProperty<bool> isPresented_{true};
    QProperty<bool> isTransportWritable_{true};
    mutable QProperty<bool> acceptsInput_; // mutable only for observers; bound to the three above
};

} // namespace velmor
