#pragma once

#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QQmlEngine;

namespace velmor::testing {

/// The build's folder for the pictures of the running test's suite, made when missing.
std::filesystem::path pictureFolder();

/// One QML component in an off-screen window of its own, drawn by the software scene graph as on
/// the screen. Tests read its properties, send it real key and pointer events, and save what it
/// draws as pictures to look at.
class RenderedView {
public:
    /// `source` is the QML text of the component, imports included. `required` sets its required
    /// properties before it completes. Without a size the window takes the component's implicit
    /// size. A component that fails to load fails the test.
    /// `prepare` readies the engine before the component loads: image providers, singletons.
    explicit RenderedView(std::string_view source, const QVariantMap& required = {},
                          QSizeF size = {}, const std::function<void(QQmlEngine&)>& prepare = {});
    ~RenderedView();

    RenderedView(const RenderedView&) = delete;
    RenderedView& operator=(const RenderedView&) = delete;

    QQuickItem* root() const { return root_; }
    QQuickWindow* window() const { return window_.get(); }
    QQmlEngine& engine() const { return *engine_; }

    /// The item of that object name below the root, or the root itself; null when there is none.
    QQuickItem* find(std::string_view objectName) const;
    /// Every item of that object name, the root included, in the order of the visual tree.
    std::vector<QQuickItem*> findAll(std::string_view objectName) const;

    /// Lays the view out and draws it, at 1 or 2 pixels a point.
    QImage render(int scale = 1);

    /// Draws the view at both scales into "<name>@1x.png" and "<name>@2x.png" in the build's
    /// picture folder, under the test's suite name, and returns the path of the first.
    std::filesystem::path save(std::string_view name);

    /// Real events, delivered as the window system would.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(QPointF point);
    void click(const QQuickItem& item);
    void press(const QQuickItem& item);
    void release(const QQuickItem& item);

    /// The item that holds the keyboard focus, if any.
    QQuickItem* focusedItem() const;

private:
    QPointF centerOf(const QQuickItem& item) const;
    void settle();

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
    bool sizeGiven_ = false;
};

} // namespace velmor::testing
