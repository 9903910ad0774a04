#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// The popover's three colours of its own; every other colour is a design token.
class MacBoardRawColor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The popover's background tint, over the system's thinnest material.
    Q_PROPERTY(QColor popover READ popover CONSTANT)
    /// The fill of every card.
    Q_PROPERTY(QColor card READ card CONSTANT)
    /// The pill behind the manual pairing code.
    Q_PROPERTY(QColor manualCodePill READ manualCodePill CONSTANT)

public:
    using QObject::QObject;

    static QColor popover() { return QColor(30, 36, 31, 245); }
    static QColor card() { return QColor(255, 255, 255, 10); }
    static QColor manualCodePill() { return QColor(255, 255, 255, 15); }
};

/// One of the application's own images, by resource name ("AppIcon"), painted to fill the item
/// inside a rounded rectangle with continuous corners. The software scene graph cannot clip to a
/// rounded shape, so the image is the brush of that shape. `loaded` is false, and nothing is
/// painted, when no image of that name exists.
class MacAppImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    explicit MacAppImage(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    QString name() const { return name_; }
    void setName(const QString& name);
    double radius() const { return radius_; }
    void setRadius(double radius);
    bool loaded() const { return loaded_; }

    /// The resource that holds the image of that name.
    static QString resourcePath(const QString& name);

Q_SIGNALS:
    void changed();

private:
    QString name_;
    double radius_ = 0;
    bool loaded_ = false;
    QImage cache_;
};

} // namespace velmor
