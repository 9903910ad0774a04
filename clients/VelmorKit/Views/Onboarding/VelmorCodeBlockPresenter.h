#pragma once

// Qt first: the meta-object compiler reads the standard headers correctly only after Qt's own.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "DuviduDesign/HapticEvent.h"
#include "VelmorKit/Common/Pasteboard.h"
#include "VelmorPlatform/Scheduler.h"

#include <functional>
#include <string>

namespace velmor {

/// One command that the user taps to copy. The tap puts the command on the pasteboard and shows
/// "Copied" until 1.5 s after the last tap. Main thread only.
class VelmorCodeBlockPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen makes the presenter of each command it shows.")
    Q_PROPERTY(QString command READ command CONSTANT)
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    /// "Copy " and the command.
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    /// "Copied" while copied, else empty.
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY copiedChanged)

public:
    /// How long "Copied" stays after the last tap.
    static constexpr Duration copiedFor = 1500ms;

    using Feedback = std::function<void(SensoryFeedback)>;

    /// `feedback` plays the success cue each time the block turns to copied.
    VelmorCodeBlockPresenter(Scheduler& scheduler, std::string command, std::string identifier,
                             Pasteboard& pasteboard = systemPasteboard(), Feedback feedback = {});

    QString command() const { return QString::fromStdString(command_); }
    QString identifier() const { return QString::fromStdString(identifier_); }
    QString accessibleLabel() const;
    bool copied() const { return copied_; }
    QString accessibleValue() const;

    /// Copies the command and restarts the 1.5 s of "Copied".
    Q_INVOKABLE void copy();
    /// The block left the screen: the pending reset is dropped and "Copied" stays as it is.
    Q_INVOKABLE void disappeared() { reset_.cancel(); }

Q_SIGNALS:
    void copiedChanged();

private:
    void setCopied(bool copied);

    Scheduler& scheduler_;
    std::string command_;
    std::string identifier_;
    Pasteboard& pasteboard_;
    Feedback feedback_;
    bool copied_ = false;
    Task reset_;
};

} // namespace velmor
