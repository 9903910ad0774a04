#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// A rounded rectangle with continuous corners, filled and optionally bordered. The software scene
/// graph clips to rectangles only, so surfaces, cards and capsules are drawn with this item. It is
/// drawn straight into the window, as quick to draw as it is, and keeps no image of itself.
class ContinuousRectangle : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)

public:
    explicit ContinuousRectangle(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color) { assign(color_, color); }
    double radius() const { return radius_; }
    void setRadius(double radius) { assign(radius_, radius); }
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { assign(borderColor_, color); }
    /// The border lies inside the outline.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { assign(borderWidth_, width); }

Q_SIGNALS:
    void changed();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    template <class Value>
    void assign(Value& field, const Value& value) {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
        update();
    }

    QColor color_ = Qt::transparent;
    double radius_ = 0;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
};

} // namespace velmor
