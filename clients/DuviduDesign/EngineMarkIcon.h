#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmor {

/// An engine's brand image, fitted to the item's square in its own colours; without one, the
/// "terminal" symbol in the mark's colour. The image comes from the engine's image provider
/// ("image://marks/codex-white-icon"), fetched once for each size and scale.
class EngineMarkPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// Empty for the terminal symbol.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(bool drawsImage READ drawsImage NOTIFY changed)

public:
    explicit EngineMarkPainter(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    /// Whether the source gives an image, which an image that is missing does not.
    bool drawsImage() const;

Q_SIGNALS:
    void changed();

private:
    QImage requestImage(QSize pixels) const;

    QUrl source_;
    QColor color_ = Qt::white;
    QImage scaled_;
};

} // namespace velmor
