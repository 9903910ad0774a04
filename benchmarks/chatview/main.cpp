// What showing one message costs at ten times the text, in the shapes that have the most blocks
// for their text: the blocks of its document and the views of those near the screen, in a
// transcript that shows 800 points of it.

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"
#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "harness/figures.h"
#include "support/MarkdownShapes.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace velmor;

namespace {

constexpr const char* transcript = R"(
    import QtQuick
    import VelmorKitViews
    Flickable {
        id: root
        required property var document
        width: 390; height: 800
        contentHeight: view.height
        ChatMarkdownView { id: view; width: 358; document: root.document }
    })";

/// The text of the message at one time the size: a tenth of the most the guard admits.
constexpr std::size_t smallText = testing::largestMarkdownText / 10;

class Window {
public:
    Window() {
        useKitViewsModule(engine_, {});
        component_.setData(transcript, QUrl(QStringLiteral("qrc:/bench/Transcript.qml")));
        window_.resize(390, 800);
        window_.show();
    }

    /// Shows the message in the window, drawn once, and lets go of it.
    bool show(const std::string& text) {
        ChatMarkdownBlocks blocks;
        blocks.setDocument(ChatMarkdownDocument(text));
        const std::unique_ptr<QObject> object(component_.createWithInitialProperties(
            {{"document", QVariant::fromValue<QObject*>(&blocks)}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        if (!root)
            return false;
        root->setParentItem(window_.contentItem());
        window_.grabWindow();
        root->setParentItem(nullptr);
        return true;
    }

private:
    QQmlEngine engine_;
    QQmlComponent component_{&engine_};
    QQuickWindow window_;
};

bench::Case showing(Window& window, testing::MarkdownShape shape, std::size_t bytes) {
    return [&window, text = testing::markdownOf(shape, bytes)](benchmark::State& state) {
        for (auto _ : state)
            if (!window.show(text))
                state.SkipWithError("the view does not load");
    };
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSoftwareSceneGraph();
    const QGuiApplication application(argc, argv);
    Window window;
    using testing::MarkdownShape;
    const std::pair<const char*, MarkdownShape> shapes[] = {
        {"paragraphs", MarkdownShape::paragraphs},
        {"list", MarkdownShape::listItems},
        {"table", MarkdownShape::table},
    };
    std::map<std::string, bench::Case> cases{
        {"words/10x", showing(window, MarkdownShape::words, testing::largestMarkdownText)}};
    for (const auto& [name, shape] : shapes) {
        cases.emplace(std::string(name) + "/1x", showing(window, shape, smallText));
        cases.emplace(std::string(name) + "/10x",
                      showing(window, shape, testing::largestMarkdownText));
    }
    const auto times = bench::medians(cases);
    double worst = 0;
    for (const auto& [name, shape] : shapes) {
        const double large = times.at(std::string(name) + "/10x");
        bench::reportAtMost(std::string("chat_view_") + name + "_growth",
                            large / times.at(std::string(name) + "/1x"), 7.5);
        worst = std::max(worst, large / times.at("words/10x"));
    }
    // The shape with the most blocks for its text against one paragraph of plain words as long.
    bench::reportAtMost("chat_view_blocks_over_prose", worst, 8);
}
