#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// Paints the named symbol to fit `bounds`, in one colour, at `scale` pixels a point.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& bounds, const QColor& color,
                 double scale);

/// A symbol by the name that the screens use ("chevron.left"), drawn in one colour to fit its
/// square. The names and the icons that draw them are listed in symbols/symbols.txt, and the
/// icons are built into the library. An unknown name draws nothing and warns.
class VelmorSymbol : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit VelmorSymbol(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    /// Whether the table knows the name.
    static bool exists(const QString& name);
    /// Every name that the table knows, sorted.
    static QStringList names();

Q_SIGNALS:
    void changed();

private:
    QString name_;
    QColor color_ = Qt::white;
};

} // namespace velmor
