// Renders the engine marks, drawn as SVG, into the PNG files of the client library's resources.
// Usage: velmor_render_marks <size in pixels> <output folder> <svg>...

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: velmor_render_marks SIZE FOLDER SVG...\n");
        return 2;
    }
    const int size = arguments[1].toInt();
    for (const QString& source : arguments.mid(3)) {
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "not an SVG: %s\n", qPrintable(source));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString target = arguments[2] + '/' + QFileInfo(source).completeBaseName() + ".png";
        if (!image.save(target)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
