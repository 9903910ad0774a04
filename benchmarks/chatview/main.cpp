// What showing one message costs at ten times the text, in the shapes that have the most blocks
// for their text: the blocks of its document and the views of those near the screen, in a
// transcript that shows 800 points of it. What one revision of a message that is still being
// written costs at ten times the text, its end on the screen: the blocks and the frame after them.
// And what the blocks of a shown message keep, for each byte of its text.

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"
#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "harness/figures.h"
#include "support/MarkdownShapes.h"
#include "support/ResidentMemory.h"
#include "support/TemporaryFolder.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <array>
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
        draw();
        root->setParentItem(nullptr);
        return true;
    }

    /// Shows `blocks` in the window, scrolled to their end, until the result goes.
    std::unique_ptr<QObject> showEnd(ChatMarkdownBlocks& blocks) {
        std::unique_ptr<QObject> object(component_.createWithInitialProperties(
            {{"document", QVariant::fromValue<QObject*>(&blocks)}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        if (!root)
            return nullptr;
        root->setParentItem(window_.contentItem());
        draw();
        root->setProperty("contentY", root->property("contentHeight").toDouble() - root->height());
        draw();
        return object;
    }

    /// Draws a frame, and then lets go of the views that it dropped, as the event loop would: left
    /// waiting, the views of each revision pile up, and the engine's collections walk them all.
    void draw() {
        window_.grabWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

/// A message revised back and forth between `text` and `revised`, each revision drawn.
bench::Case revising(Window& window, const std::string& text, const std::string& revised) {
    return [&window, texts = std::array{std::make_shared<const ChatMarkdownDocument>(text),
                                        std::make_shared<const ChatMarkdownDocument>(revised)}](
               benchmark::State& state) {
        ChatMarkdownBlocks blocks;
        blocks.setDocument(texts[0]);
        const std::unique_ptr<QObject> shown = window.showEnd(blocks);
        if (!shown)
            state.SkipWithError("the view does not load");
        std::size_t next = 1;
        for (auto _ : state) {
            blocks.setDocument(texts[next]);
            window.draw();
            next = 1 - next;
        }
    };
}

/// The shapes with many blocks for their text, where a revision changes few of them.
constexpr std::pair<const char*, testing::MarkdownShape> revisedShapes[] = {
    {"paragraphs", testing::MarkdownShape::paragraphs},
    {"list", testing::MarkdownShape::listItems},
    {"table", testing::MarkdownShape::table},
    {"headings", testing::MarkdownShape::headings},
    {"quotes", testing::MarkdownShape::quotes},
    {"code", testing::MarkdownShape::code},
};

/// What a revision does at the end of the text, and one that moves every block's id by writing
/// before them.
void addRevisions(std::map<std::string, bench::Case>& cases, Window& window) {
    for (const std::size_t bytes : {smallText, testing::largestMarkdownText}) {
        const std::string size = bytes == smallText ? "/1x" : "/10x";
        for (const auto& [name, shape] : revisedShapes) {
            const std::string text = testing::markdownOf(shape, bytes);
            cases.emplace(std::string("revise ") + name + size, revising(window, text, text + "b"));
        }
        const std::string text = testing::markdownOf(testing::MarkdownShape::paragraphs, bytes);
        cases.emplace("revise ids" + size, revising(window, text, "Before\n\n" + text));
    }
}

/// The bytes that the blocks of a message keep for each byte of its text, the most of any shape
/// at the largest text: the document with them.
double keptPerByte() {
    double worst = 0;
    for (const testing::MarkdownShape shape : testing::markdownShapes) {
        const std::string text = testing::markdownOf(shape, testing::largestMarkdownText);
        const std::size_t before = testing::allocatedBytes();
        auto blocks = std::make_unique<ChatMarkdownBlocks>();
        blocks->setDocument(ChatMarkdownDocument(text));
        worst = std::max(worst, double(testing::allocatedBytes() - before) / double(text.size()));
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    // What the views keep, and the desktop's settings they read, stay apart from the machine's.
    const testing::ProcessHome home;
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
    addRevisions(cases, window);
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
    double revision = 0;
    for (const auto& [name, shape] : revisedShapes)
        revision = std::max(revision, times.at(std::string("revise ") + name + "/10x") /
                                          times.at(std::string("revise ") + name + "/1x"));
    revision = std::max(revision, times.at("revise ids/10x") / times.at("revise ids/1x"));
    bench::reportAtMost("chat_view_revision_growth", revision, 2);
    bench::reportAtMost("chat_view_markdown_kept", keptPerByte(), 30);
}
