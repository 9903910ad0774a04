#include "DuviduDesign/DesignModule.h"
#include "support/TemporaryFolder.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Two screens, so that one view is drawn at both scales without a second process.
constexpr const char* screens = R"({"screens": [
    {"name": "scale1", "x": 0, "y": 0, "width": 1600, "height": 1200},
    {"name": "scale2", "x": 1600, "y": 0, "width": 1600, "height": 1200}]})";

// What the off-screen platform says of its own limits is no fault of a view. It says some, such as
// that a window can't be raised, under no category of its own.
bool isPlatformNotice(const QMessageLogContext& context, const QString& message) {
    return (context.category && std::string_view(context.category).starts_with("qt.qpa")) ||
           message.startsWith(QLatin1String("This plugin does not support"));
}

void failOnWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = message.toStdString();
    fprintf(stderr, "%s\n", text.c_str());
    if (type != QtDebugMsg && type != QtInfoMsg && !isPlatformNotice(context, message))
        ADD_FAILURE() << "warning: " << text;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const velmor::testing::ProcessHome home;
    const std::string configuration = home.path("screens.json");
    std::ofstream(configuration) << screens;
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + configuration).c_str());
    qputenv("QT_SCREEN_SCALE_FACTORS", "scale1=1;scale2=2");
    velmor::useSoftwareSceneGraph();
    qInstallMessageHandler(failOnWarnings);
    const QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
