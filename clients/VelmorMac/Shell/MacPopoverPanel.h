#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The popover's panel: a rounded rectangle with continuous corners, filled with the popover's
/// colour, edged with a hairline and lifted by a soft shadow. The panel fills the item less its
/// margins; the shadow falls into them.
class MacPopoverPanel : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY marginChanged)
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
    double bottomMargin() const { return bottomMargin_; }
    void setBottomMargin(double margin);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void radiusChanged();
    void marginChanged();

private:
    QRectF panel() const;
    const QImage& shadow(double scale);

    double radius_ = 16;
    double margin_ = 0;
    double bottomMargin_ = 0;
    QImage shadow_;
    QSizeF shadowFor_;
    double shadowRadiusFor_ = -1;
};

} // namespace velmor
