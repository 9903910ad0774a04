#pragma once

#include "VelmorMac/Views/MacPairView/MacPairQRMatrix.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The pairing offer's QR code as a light rounded tile of 280 points: rounded dark dots, the three
/// finder patterns as nested rounded squares, and a clear field in the centre for the application's
/// mark. The grid is built when the payload changes, and the tile is painted into a cached image.
/// Without a grid (an empty payload, one too long for a QR code) the tile is blank and `hasCode`
/// is false.
class MacPairQRTile : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString payload READ payload WRITE setPayload NOTIFY payloadChanged)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY payloadChanged)
    /// The tile and the finders' light rings.
    Q_PROPERTY(QColor lightColor READ lightColor WRITE setLightColor NOTIFY colorsChanged)
    /// The dots and the finders' dark parts.
    Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor NOTIFY colorsChanged)

public:
    /// The geometry is fixed: a 240-point grid with a margin of 20 on every side.
    static constexpr double side = 280;
    static constexpr double margin = 20;
    static constexpr double cornerRadius = 28;
    /// The square that no dot may touch, centred on the tile.
    static constexpr double centreSide = 45;

    explicit MacPairQRTile(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    /// Paints the grid's dots and finders in tile coordinates; the light background is the
    /// caller's.
    static void draw(const MacPairQRMatrix::Result& matrix, QPainter& painter, const QColor& dark,
                     const QColor& light);

    QString payload() const { return payload_; }
    void setPayload(const QString& payload);
    bool hasCode() const { return matrix_.has_value(); }
    QColor lightColor() const { return light_; }
    void setLightColor(const QColor& color);
    QColor darkColor() const { return dark_; }
    void setDarkColor(const QColor& color);

Q_SIGNALS:
    void payloadChanged();
    void colorsChanged();

private:
    QString payload_;
    std::optional<MacPairQRMatrix::Result> matrix_;
    QColor light_ = Qt::white;
    QColor dark_ = Qt::black;
};

} // namespace velmor
