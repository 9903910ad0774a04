#pragma once

#include "DuviduDesign/HapticEvent.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace velmor {

/// Plays tactile cues by meaning. A device without a haptic engine, as every one here, feels
/// nothing: the default player is silent. `played` reports each cue that was played.
class HapticsSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VelmorHaptics)
    QML_SINGLETON

public:
    using Player = std::function<void(SensoryFeedback)>;

    using QObject::QObject;

    /// Plays the event's feedback; `HapticEvent.none` plays nothing.
    Q_INVOKABLE void play(int event);

    void setPlayer(Player player) { player_ = std::move(player); }

Q_SIGNALS:
    void played(int event);

private:
    Player player_ = [](SensoryFeedback) {};
};

/// The events in QML: `HapticEvent.pillFailed`, and `HapticEvent.none` for no event.
class HapticEventSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HapticEvent)
    QML_SINGLETON
    Q_PROPERTY(int none READ none CONSTANT)
    Q_PROPERTY(int pairingSASConfirmed READ pairingSASConfirmed CONSTANT)
    Q_PROPERTY(int validationFailed READ validationFailed CONSTANT)
    Q_PROPERTY(int connectionLost READ connectionLost CONSTANT)
    Q_PROPERTY(int connectionRestored READ connectionRestored CONSTANT)
    Q_PROPERTY(int voiceListeningStarted READ voiceListeningStarted CONSTANT)
    Q_PROPERTY(int voiceListeningStopped READ voiceListeningStopped CONSTANT)
    Q_PROPERTY(int voiceUnavailable READ voiceUnavailable CONSTANT)
    Q_PROPERTY(int pillWorkingStarted READ pillWorkingStarted CONSTANT)
    Q_PROPERTY(int pillNeedsYou READ pillNeedsYou CONSTANT)
    Q_PROPERTY(int pillFailed READ pillFailed CONSTANT)

public:
    using QObject::QObject;

    static int none() { return -1; }
    static int pairingSASConfirmed() { return of(HapticEvent::pairingSASConfirmed); }
    static int validationFailed() { return of(HapticEvent::validationFailed); }
    static int connectionLost() { return of(HapticEvent::connectionLost); }
    static int connectionRestored() { return of(HapticEvent::connectionRestored); }
    static int voiceListeningStarted() { return of(HapticEvent::voiceListeningStarted); }
    static int voiceListeningStopped() { return of(HapticEvent::voiceListeningStopped); }
    static int voiceUnavailable() { return of(HapticEvent::voiceUnavailable); }
    static int pillWorkingStarted() { return of(HapticEvent::pillWorkingStarted); }
    static int pillNeedsYou() { return of(HapticEvent::pillNeedsYou); }
    static int pillFailed() { return of(HapticEvent::pillFailed); }

private:
    static int of(HapticEvent event) { return static_cast<int>(event); }
};

} // namespace velmor
