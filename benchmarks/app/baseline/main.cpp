// The yardstick of the application's figures: a minimal Qt Quick window, drawn as the application
// draws, that says "first_frame" when it has shown its first frame.

#include <QGuiApplication>
#include <QQuickView>

#include <cstdio>

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QGuiApplication application(argc, argv);
    QQuickView view;
    view.setColor(QColor(30, 36, 31));
    view.resize(340, 200);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [] {
            std::puts("first_frame");
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    view.show();
    return QGuiApplication::exec();
}
