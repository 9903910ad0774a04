#include "support/View/RenderedView.h"

#include "DuviduDesign/DesignModule.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace velmor::testing {
namespace {

QString errorsOf(const QQmlComponent& component) {
    QString text;
    for (const QQmlError& error : component.errors())
        text += error.toString() + QLatin1Char('\n');
    return text;
}

QScreen* screenOfScale(int scale) {
    for (QScreen* screen : QGuiApplication::screens())
        if (std::lround(screen->devicePixelRatio()) == scale)
            return screen;
    throw std::invalid_argument("no screen of that scale");
}

} // namespace

std::filesystem::path pictureFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = VELMOR_PICTURE_FOLDER;
    if (test)
        folder /= test->test_suite_name();
    std::filesystem::create_directories(folder);
    return folder;
}

RenderedView::RenderedView(std::string_view source, const QVariantMap& required, QSizeF size,
                           const std::function<void(QQmlEngine&)>& prepare)
    : engine_(std::make_unique<QQmlEngine>()), window_(std::make_unique<QQuickWindow>()) {
    useDesignModule(*engine_);
    if (prepare)
        prepare(*engine_);
    QQmlComponent component(engine_.get());
    component.setData(QByteArray(source.data(), static_cast<qsizetype>(source.size())),
                      QUrl(QStringLiteral("qrc:/view-test/View.qml")));
    QObject* object = component.isReady() ? component.beginCreate(engine_->rootContext()) : nullptr;
    if (object) {
        component.setInitialProperties(object, required);
        component.completeCreate();
    }
    root_ = qobject_cast<QQuickItem*>(object);
    if (component.isError() || !root_) {
        delete object;
        throw std::runtime_error("the view does not load:\n" + errorsOf(component).toStdString());
    }
    QQmlEngine::setObjectOwnership(root_, QQmlEngine::CppOwnership);

    window_->setColor(Qt::transparent);
    window_->setScreen(screenOfScale(1));
    window_->setPosition(0, 0);
    root_->setParentItem(window_->contentItem());
    sizeGiven_ = !size.isEmpty() || !root_->size().isEmpty();
    if (!size.isEmpty())
        root_->setSize(size);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get()))
        throw std::runtime_error("the view's window is never shown");
    window_->requestActivate();
    if (!QTest::qWaitForWindowActive(window_.get()))
        throw std::runtime_error("the view's window never takes the focus");
    settle();
}

RenderedView::~RenderedView() {
    delete root_;
    window_.reset();
}

QQuickItem* RenderedView::find(std::string_view objectName) const {
    const std::vector<QQuickItem*> found = findAll(objectName);
    return found.empty() ? nullptr : found.front();
}

std::vector<QQuickItem*> RenderedView::findAll(std::string_view objectName) const {
    const QString name =
        QString::fromUtf8(objectName.data(), static_cast<qsizetype>(objectName.size()));
    std::vector<QQuickItem*> found;
    // Items that a repeater or a loader makes are found through the visual tree only.
    const std::function<void(QQuickItem*)> search = [&](QQuickItem* item) {
        if (item->objectName() == name)
            found.push_back(item);
        for (QQuickItem* child : item->childItems())
            search(child);
    };
    search(root_);
    return found;
}

void RenderedView::settle() {
    // A view given no size follows its content's.
    if (!sizeGiven_)
        root_->setSize(QSizeF(root_->implicitWidth(), root_->implicitHeight()));
    const QSize windowSize(static_cast<int>(std::ceil(root_->width())),
                           static_cast<int>(std::ceil(root_->height())));
    if (window_->size() != windowSize)
        window_->resize(windowSize);
    QCoreApplication::processEvents();
}

QImage RenderedView::render(int scale) {
    QScreen* screen = screenOfScale(scale);
    if (window_->screen() != screen) {
        // The off-screen platform places a window on the screen under its position.
        window_->setScreen(screen);
        window_->setPosition(screen->geometry().topLeft());
    }
    // Layouts work out their sizes when the window polishes them, just before it draws; a view
    // that follows its content is drawn again until its size holds.
    constexpr int attempts = 3;
    QImage image;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        settle();
        const QSize drawn = window_->size();
        image = window_->grabWindow();
        settle();
        if (window_->size() == drawn)
            break;
    }
    return image;
}

std::filesystem::path RenderedView::save(std::string_view name) {
    const std::filesystem::path folder = pictureFolder();
    std::filesystem::path first;
    for (const int scale : {1, 2}) {
        const auto path = folder / (std::string(name) + "@" + std::to_string(scale) + "x.png");
        const QImage image = render(scale);
        EXPECT_FALSE(image.isNull()) << "nothing was drawn for " << name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
        if (first.empty())
            first = path;
    }
    render(1);
    return first;
}

QPointF RenderedView::centerOf(const QQuickItem& item) const {
    return item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
}

void RenderedView::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_.get(), key, modifiers);
    QCoreApplication::processEvents();
}

void RenderedView::click(QPointF point) {
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QCoreApplication::processEvents();
}

void RenderedView::click(const QQuickItem& item) {
    click(centerOf(item));
}

void RenderedView::press(const QQuickItem& item) {
    QTest::mousePress(window_.get(), Qt::LeftButton, Qt::NoModifier, centerOf(item).toPoint());
    QCoreApplication::processEvents();
}

void RenderedView::release(const QQuickItem& item) {
    QTest::mouseRelease(window_.get(), Qt::LeftButton, Qt::NoModifier, centerOf(item).toPoint());
    QCoreApplication::processEvents();
}

QQuickItem* RenderedView::focusedItem() const {
    return window_->activeFocusItem();
}

} // namespace velmor::testing
