#pragma once

// Qt first: the meta-object compiler reads the standard headers correctly only after Qt's own.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "VelmorKit/Onboarding/FoldClock.h"
#include "VelmorPlatform/Scheduler.h"

namespace velmor {

/// Runs the hero's one assembly: a frame at most every 1/30 s while it folds together, none once
/// it has settled or while motion is held. A held start shows the final mark at once, and it
/// stays final when the hold is lifted. Main thread only.
class FoldHeroPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The first-run screen makes the hero's presenter.")
    /// Seconds into the assembly of the frame to draw; 3.2 once settled.
    Q_PROPERTY(double elapsed READ elapsed NOTIFY frameChanged)
    Q_PROPERTY(bool settled READ settled NOTIFY frameChanged)

public:
    /// The shortest time between two frames.
    static constexpr Duration frameInterval = Duration(1s) / 30;

    explicit FoldHeroPresenter(Scheduler& scheduler) : scheduler_(scheduler) {}

    double elapsed() const { return elapsed_; }
    bool settled() const { return clock_.settled(); }
    /// How many frames were handed to the view.
    int frames() const { return frames_; }

    /// The view came on screen, with motion held or not.
    Q_INVOKABLE void shown(bool held);
    /// Reduced motion, low power or an inactive window: the mark settles at once.
    Q_INVOKABLE void setHeld(bool held);
    /// The view went away: the assembly stops where it is.
    Q_INVOKABLE void hidden();

Q_SIGNALS:
    void frameChanged();

private:
    /// Sleeps for exactly the time that remains, then settles.
    void assemble();
    void tick();
    void present();

    Scheduler& scheduler_;
    FoldClock clock_;
    double elapsed_ = 0;
    int frames_ = 0;
    Task assembly_;
    Task nextFrame_;
};

} // namespace velmor
