import QtQuick
import DuviduDesign
import VelmorKitViews

// The first-run hero: the brand mark folding together from empty cells, at most 238 points wide
// and centred. Motion held (reduced motion, low power, a window not in front) shows the final
// mark at once; once settled it draws no more frames.
Item {
    id: hero

    required property FoldHeroPresenter presenter

    // The assembly starts the first time the hero is in front; a window that is still opening
    // doesn't count as a hold. Reduced motion and low power need no window in front: the final
    // mark shows at once.
    property bool started: false
    readonly property bool inFront: visible && hold.scenePhase === ScenePhase.active
    readonly property bool stillByChoice: VelmorMotion.reduceMotion || VelmorMotion.lowPowerMode

    function start() {
        if (started || !visible || !(inFront || stillByChoice))
            return;
        started = true;
        presenter.shown(hold.held);
    }

    // Hidden, the hero stops where it stands; shown again, it goes on from its own start.
    function visibilityChanged() {
        if (!started)
            start();
        else if (visible)
            presenter.shown(hold.held);
        else
            presenter.hidden();
    }

    objectName: "firstRun.mark"
    implicitWidth: canvas.boardWidth
    implicitHeight: canvas.boardWidth / canvas.aspectRatio
    Accessible.role: Accessible.Grouping

    VelmorMotionHold {
        id: hold

        onHeldChanged: {
            if (hero.started)
                hero.presenter.setHeld(held);
            else
                hero.start();
        }
    }

    FoldHeroCanvas {
        id: canvas

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(boardWidth, hero.width, hero.height * aspectRatio)
        height: width / aspectRatio
        elapsed: hero.presenter.elapsed
        sageColor: VelmorSemanticColor.muted
        boneColor: VelmorSemanticColor.accent
        emberColor: VelmorSemanticColor.ember
        Accessible.ignored: true
    }

    onInFrontChanged: start()
    onStillByChoiceChanged: start()
    onVisibleChanged: visibilityChanged()
    Component.onCompleted: start()
    Component.onDestruction: presenter.hidden()
}
