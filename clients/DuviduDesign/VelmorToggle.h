#pragma once

#include <QtQml/qqmlregistration.h>
// The base of QtQuick.Templates' buttons, which only its private headers offer. Its switch can't
// serve: it flips itself, and, made while accessibility is on, it leaks what it makes for it.
#include <QtQuickTemplates2/private/qquickabstractbutton_p.h>

namespace velmor {

/// The base of every switch. It shows `checked` as its screen gives it and reports the user's move,
/// by the pointer, Space or an assistive technology, as `toggledTo`, without flipping itself: it
/// shows the model's value and nothing else. While disabled it reports nothing. Assistive
/// technologies read it as a check box with its checked state, whether they started before the view
/// was made or after, and are told of each change of that state.
class VelmorToggle : public QQuickAbstractButton {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit VelmorToggle(QQuickItem* parent = nullptr);

    /// Qt Quick's accessibility interface calls these for its toggle and press actions, which
    /// would otherwise set `checked` themselves, also while the toggle is disabled.
    Q_INVOKABLE void accessibleToggleAction();
    Q_INVOKABLE void accessiblePressAction();

Q_SIGNALS:
    /// The user moved the toggle towards `value`, the opposite of what it shows.
    void toggledTo(bool value);

protected:
    void classBegin() override;
    void nextCheckState() override;
};

} // namespace velmor
