#include "VelmorKit/Views/Onboarding/FoldHeroPresenter.h"

namespace velmor {

void FoldHeroPresenter::shown(bool held) {
    if (held) {
        setHeld(true);
        return;
    }
    if (clock_.settled())
        return;
    clock_.begin(scheduler_.wallClock());
    assemble();
    tick();
}

void FoldHeroPresenter::setHeld(bool held) {
    if (!held || clock_.settled())
        return;
    clock_.settleNow();
    assembly_.cancel();
    nextFrame_.cancel();
    present();
}

void FoldHeroPresenter::hidden() {
    assembly_.cancel();
    nextFrame_.cancel();
}

void FoldHeroPresenter::assemble() {
    const auto now = scheduler_.wallClock();
    if (clock_.settleIfDone(now)) {
        nextFrame_.cancel();
        present();
        return;
    }
    const auto remaining = clock_.remaining(now);
    if (!remaining)
        return;
    assembly_ = scheduler_.after(toDuration(Seconds(*remaining)), [this] { assemble(); });
}

void FoldHeroPresenter::tick() {
    if (clock_.settled())
        return;
    present();
    nextFrame_ = scheduler_.after(frameInterval, [this] { tick(); });
}

void FoldHeroPresenter::present() {
    const double elapsed = clock_.elapsed(scheduler_.wallClock());
    if (elapsed == elapsed_ && frames_ > 0)
        return;
    elapsed_ = elapsed;
    ++frames_;
    Q_EMIT frameChanged();
}

} // namespace velmor
