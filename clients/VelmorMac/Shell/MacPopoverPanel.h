#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The popover's panel: a rounded rectangle with continuous corners, filled with the popover's
/// colour, edged with a hairline and lifted by a soft shadow. The panel fills the item less its
/// margins, `margin` at either side; the shadow falls into them. Without margins there is no
/// shadow.
///
/// The panel is as large as the popover, so it keeps no image of itself: the renderer's painter
/// draws it each time its part of the window is drawn again. Only the shadow is kept, blurred
/// once for a small panel and stretched along its straight edges, where it doesn't change.
class MacPopoverPanel : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY marginChanged)
    Q_PROPERTY(double topMargin READ topMargin WRITE setTopMargin NOTIFY marginChanged)
    Q_PROPERTY(double bottomMargin READ bottomMargin WRITE setBottomMargin NOTIFY marginChanged)

public:
    /// The shadow, in points.
    static constexpr double shadowRadius = 20;
    static constexpr double shadowOffset = 18;
    static constexpr double shadowOpacity = 0.45;

    explicit MacPopoverPanel(QQuickItem* parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double radius);
    double margin() const { return margin_; }
    void setMargin(double margin);
    double topMargin() const { return topMargin_; }
    void setTopMargin(double margin);
    double bottomMargin() const { return bottomMargin_; }
    void setBottomMargin(double margin);

Q_SIGNALS:
    void radiusChanged();
    void marginChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    double radius_ = 16;
    double margin_ = 0;
    double topMargin_ = 0;
    double bottomMargin_ = 0;
};

} // namespace velmor
