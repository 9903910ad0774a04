#include "KitView.h"

#include "VelmorKit/Markdown/ChatMarkdownDocument.h"
#include "VelmorKit/Views/Chat/ChatMarkdownBlocks.h"
#include "VelmorKit/Views/Chat/ChatMarkdownPresenter.h"
#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "support/MarkdownShapes.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFontMetricsF>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmor::testing {
namespace {

// Counts every request that the view's engine would send anywhere.
class RecordingNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    class Manager : public QNetworkAccessManager {
    public:
        explicit Manager(std::atomic<int>& requests, QObject* parent)
            : QNetworkAccessManager(parent), requests_(requests) {}

    protected:
        QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                     QIODevice* data) override {
            ++requests_;
            return QNetworkAccessManager::createRequest(operation, request, data);
        }

    private:
        std::atomic<int>& requests_;
    };

    QNetworkAccessManager* create(QObject* parent) override {
        return new Manager(requests, parent);
    }

    std::atomic<int> requests = 0;
};

constexpr const char* markdownView = R"(
    import QtQuick
    import DuviduDesign
    import VelmorKitViews
    Rectangle {
        id: root
        required property var document
        property var copies: []
        property var links: []
        width: 390; height: view.height + 32; color: VelmorSemanticColor.ground
        ChatMarkdownView {
            id: view
            objectName: "markdown"
            x: 16; y: 16; width: root.width - 32
            document: root.document
            onCopy: code => root.copies = root.copies.concat([code])
            onLinkActivated: url => root.links = root.links.concat([url])
        }
    })";

// A view of one message, with the blocks that it draws.
struct Message {
    std::unique_ptr<ChatMarkdownBlocks> blocks;
    RenderedView view;
};

Message markdown(std::string_view text, RecordingNetworkFactory* network = nullptr) {
    auto blocks = std::make_unique<ChatMarkdownBlocks>();
    blocks->setDocument(ChatMarkdownDocument(text));
    const QVariantMap required{{"document", QVariant::fromValue<QObject*>(blocks.get())}};
    return {std::move(blocks),
            RenderedView(markdownView, required, {}, [network](QQmlEngine& engine) {
                if (network)
                    engine.setNetworkAccessManagerFactory(network);
                useKitViewsModule(engine, markImages());
            })};
}

void collect(QQuickItem* item, const char* className, std::vector<QQuickItem*>& found) {
    if (item->inherits(className))
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        collect(child, className, found);
}

// Every paragraph and heading, in document order, or else every code block's text.
std::vector<QQuickItem*> texts(const RenderedView& view, bool code = false) {
    std::vector<QQuickItem*> found;
    collect(view.find("markdown"), "QQuickTextEdit", found);
    std::erase_if(found,
                  [&](QQuickItem* edit) { return (edit->objectName() == "codeText") != code; });
    return found;
}

QTextDocument& documentOf(QQuickItem* edit) {
    return *edit->property("textDocument").value<QQuickTextDocument*>()->textDocument();
}

QAccessibleInterface* accessibleOf(QQuickItem* item) {
    QAccessible::setActive(true);
    return QAccessible::queryAccessibleInterface(item);
}

struct Fragments {
    std::set<QString> links;
    int images = 0;
};

Fragments fragmentsOf(QTextDocument& document) {
    Fragments found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat())
                ++found.images;
            if (format.isAnchor())
                found.links.insert(format.anchorHref());
        }
    return found;
}

void clickText(RenderedView& view, QQuickItem* edit, const QString& words) {
    const QTextCursor found = documentOf(edit).find(words);
    ASSERT_FALSE(found.isNull()) << words.toStdString();
    QRectF box;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, box),
                              Q_ARG(int, found.selectionStart() + 1));
    view.click(edit->mapToScene(box.center()));
}

constexpr const char* longDocument = R"(# Release notes

The parser now reads **tables**, *emphasis* and `inline code`, and keeps
soft breaks as spaces.
A hard break ends this line  
and this one starts the next.

## What changed

9. Faster start-up
10. Fewer allocations, with a long line that has to wrap over more than one row of the message
11. An item numbered eleven

### Details

> Quoted advice stays in the second text colour.
>
> ### A quoted heading keeps the first

---

| Tool | Version |
|------|---------|
| cc   | 12      |

Last paragraph, after the rule.)";

TEST(ChatMarkdownView, DrawsALongDocumentBlockByBlock) {
    auto [blocks, view] = markdown(longDocument);
    view.save("long-document");

    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 14u);
    EXPECT_EQ(documentOf(prose[1]).toPlainText().toStdString(),
              "The parser now reads tables, emphasis and inline code, and keeps soft breaks as "
              "spaces. A hard break ends this line\nand this one starts the next.");
    // Blocks follow each other without overlapping, each inside the message.
    const QQuickItem* markdownItem = view.find("markdown");
    double bottom = 0;
    for (QQuickItem* text : prose) {
        const QRectF box =
            text->mapRectToItem(markdownItem, QRectF(0, 0, text->width(), text->height()));
        EXPECT_GE(box.top(), bottom);
        EXPECT_LE(box.right(), markdownItem->width() + 0.5);
        bottom = box.bottom();
    }
    EXPECT_NEAR(view.root()->height(), markdownItem->height() + 32, 0.5);
    // A one-line block ends at its line: the line spacing lies between lines, not below them.
    EXPECT_NEAR(prose[0]->height(),
                QFontMetricsF(prose[0]->property("font").value<QFont>()).height(), 1);

    // Headings take their level's font and are spoken as headings; a quote's prose is dimmer.
    const auto* title = accessibleOf(prose[0]);
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), "Release notes");
    EXPECT_EQ(prose[0]->property("font").value<QFont>().pixelSize(), 20);
    EXPECT_EQ(prose[6]->property("font").value<QFont>().pixelSize(), 17);
    EXPECT_EQ(prose[7]->property("color").value<QColor>(), QColor(210, 216, 206));
    EXPECT_EQ(prose[8]->property("color").value<QColor>(), QColor(236, 239, 232));
    EXPECT_EQ(prose[8]->mapToItem(markdownItem, QPointF()).x(), 14);
    // A list item is spoken as its marker and its text.
    EXPECT_EQ(accessibleOf(prose[3])->text(QAccessible::Name), "9. Faster start-up");
    EXPECT_EQ(accessibleOf(prose[5])->text(QAccessible::Name), "11. An item numbered eleven");
}

TEST(ChatMarkdownView, IndentsNestedListsAndLinesUpAnItemsParagraphs) {
    auto [blocks, view] = markdown(R"(- one
  - two
    - three, three levels deep

      and its second paragraph
- four

> - quoted item

1. A step with its command:

   ```sh
   make all
   ```)");
    view.save("nested-lists");

    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 7u);
    const auto xOf = [&](QQuickItem* item) {
        return item->mapToItem(view.find("markdown"), {}).x();
    };
    const double column = 16 + 8;
    EXPECT_EQ(xOf(prose[0]), column);
    EXPECT_EQ(xOf(prose[1]), 20 + column);
    EXPECT_EQ(xOf(prose[2]), 40 + column);
    EXPECT_EQ(xOf(prose[3]), xOf(prose[2]));
    EXPECT_EQ(xOf(prose[4]), column);
    EXPECT_EQ(xOf(prose[5]), 14 + column);
    // A code block in an item stands where the item's text does.
    EXPECT_EQ(xOf(view.find("Chat code block")), xOf(prose[6]));
    EXPECT_EQ(accessibleOf(prose[3])->text(QAccessible::Name), "and its second paragraph");
    EXPECT_EQ(accessibleOf(prose[2])->text(QAccessible::Name), "• three, three levels deep");
}

TEST(ChatMarkdownView, ShowsMarkupOfThePeerAsTextAndFetchesNothing) {
    const std::string hostile =
        "<img src=\"http://127.0.0.1:9/a.png\"> <b>bold?</b> &amp; <a "
        "href=\"https://velmor.example\">"
        "x</a> ![the alt text](http://127.0.0.1:9/b.png) "
        "<style>p{background:url(http://127.0.0.1:9/c)}"
        "</style>\n\n<div><img src=http://127.0.0.1:9/d.png></div>\n\n```html\n<img "
        "src=\"http://127.0.0.1:9/e.png\">\n```";
    RecordingNetworkFactory network;
    auto [blocks, view] = markdown(hostile, &network);
    view.save("hostile");

    const ChatMarkdownDocument document(hostile);
    auto prose = texts(view);
    prose.push_back(texts(view, true).at(0));
    ASSERT_EQ(prose.size(), document.blocks().size());
    for (std::size_t index = 0; index < prose.size(); ++index) {
        QTextDocument& shown = documentOf(prose[index]);
        std::string characters = document.blocks()[index].plainText();
        if (index == prose.size() - 1)
            characters.pop_back(); // a code block's last newline
        EXPECT_EQ(shown.toPlainText().toStdString(), characters);
        const Fragments fragments = fragmentsOf(shown);
        EXPECT_EQ(fragments.images, 0);
        EXPECT_TRUE(fragments.links.empty());
    }
    EXPECT_NE(documentOf(prose[0]).toPlainText().indexOf("the alt text"), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(network.requests, 0);
}

TEST(ChatMarkdownView, EmitsOnlyLinksThatMayOpen) {
    auto [blocks, view] =
        markdown("[site](https://velmor.example/a?b=1&c=\"2\") and [mail](mailto:a@velmor.example) "
                 "but not [script](javascript:alert(1)) or [file](file:///etc/passwd) "
                 "or [bare](velmor.example)");
    view.save("links");

    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 1u);
    EXPECT_EQ(
        fragmentsOf(documentOf(prose[0])).links,
        (std::set<QString>{"https://velmor.example/a?b=1&c=\"2\"", "mailto:a@velmor.example"}));
    for (const char* words : {"script", "file", "bare"})
        clickText(view, prose[0], words);
    EXPECT_EQ(view.root()->property("links").toStringList(), QStringList());
    clickText(view, prose[0], "site");
    clickText(view, prose[0], "mail");
    EXPECT_EQ(view.root()->property("links").toStringList(),
              (QStringList{"https://velmor.example/a?b=1&c=\"2\"", "mailto:a@velmor.example"}));
}

TEST(ChatMarkdownView, CopiesTheCodeBlockAndSaysSoForTwoSeconds) {
    const std::string code = "echo \"<b>$HOME</b>\" && printf '%s\\n' one two three four five six "
                             "seven eight nine ten eleven twelve\nexit 0\n";
    auto [blocks, view] = markdown("Run this:\n\n```bash\n" + code + "```\n\n```\nplain\n```");
    view.save("code-blocks");

    auto* copy = view.find("Chat copy code");
    auto* area = view.find("Chat code block");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(area, nullptr);
    // The long line scrolls instead of wrapping.
    EXPECT_GT(area->property("contentWidth").toDouble(), area->width());
    EXPECT_TRUE(area->property("interactive").toBool());
    EXPECT_GE(copy->width(), 44);
    EXPECT_GE(copy->height(), 44);
    // The button is as wide as its label, which ends at the block's inset.
    std::vector<QQuickItem*> label;
    collect(copy, "QQuickRow", label);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(copy->width(), std::max(44.0, label[0]->width()));
    EXPECT_EQ(copy->mapToItem(area, QPointF(copy->width(), 0)).x(), area->width() - 14);
    EXPECT_EQ(accessibleOf(copy)->text(QAccessible::Name), "Copy code");

    QQuickItem* codeBlock = copy->parentItem()->parentItem();
    QObject* reset = codeBlock->findChild<QObject*>("copiedReset");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->property("interval").toInt(), 2000);
    QSignalSpy waits(reset, SIGNAL(runningChanged()));
    view.click(*copy);
    EXPECT_EQ(view.root()->property("copies").toStringList(),
              QStringList{QString::fromStdString(code)});
    EXPECT_EQ(documentOf(texts(view, true).at(0)).toPlainText().toStdString() + "\n", code);
    EXPECT_EQ(accessibleOf(copy)->text(QAccessible::Name), "Code copied");
    EXPECT_EQ(waits.count(), 1);
    view.save("code-copied");
    // A second press copies again, but the wait from the first goes on: it is not started over.
    view.click(*copy);
    EXPECT_EQ(view.root()->property("copies").toStringList().size(), 2);
    EXPECT_EQ(waits.count(), 1);
    EXPECT_TRUE(reset->property("running").toBool());

    // Off screen the wait stops and "Copied" stays; back on screen the wait starts over.
    view.find("markdown")->setVisible(false);
    EXPECT_FALSE(reset->property("running").toBool());
    EXPECT_TRUE(codeBlock->property("copied").toBool());
    view.find("markdown")->setVisible(true);
    EXPECT_TRUE(reset->property("running").toBool());
    QMetaObject::invokeMethod(reset, "triggered");
    EXPECT_EQ(accessibleOf(copy)->text(QAccessible::Name), "Copy code");
}

TEST(ChatMarkdownView, KeepsTheViewsOfBlocksThatStayWhileTheMessageGrows) {
    auto [blocks, view] = markdown("Intro\n\n```sh\nmake\n```");
    QQuickItem* copy = view.find("Chat copy code");
    ASSERT_NE(copy, nullptr);
    view.click(*copy);
    EXPECT_EQ(accessibleOf(copy)->text(QAccessible::Name), "Code copied");

    blocks->setDocument(ChatMarkdownDocument("Intro, now longer\n\n```sh\nmake\n```\n\nDone."));
    view.save("grown");
    EXPECT_EQ(view.find("Chat copy code"), copy);
    EXPECT_EQ(accessibleOf(copy)->text(QAccessible::Name), "Code copied");
    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 2u);
    EXPECT_EQ(documentOf(prose[0]).toPlainText(), "Intro, now longer");
    EXPECT_EQ(documentOf(prose[1]).toPlainText(), "Done.");

    // Blocks that go take their views with them, and what stays closes up.
    blocks->setDocument(ChatMarkdownDocument("Intro, now longer\n\nDone."));
    view.render();
    EXPECT_EQ(view.find("Chat copy code"), nullptr);
    ASSERT_EQ(texts(view).size(), 2u);
    EXPECT_EQ(texts(view)[1]->mapToItem(view.find("markdown"), {}).y(), prose[0]->height() + 12);
}

TEST(ChatMarkdownView, DrawsAListNestedDeeperThanTheMessageIsWide) {
    std::string nested;
    for (int depth = 0; depth < 40; ++depth)
        nested += std::string(2 * depth, ' ') + "- level " + std::to_string(depth + 1) + "\n";
    auto [blocks, view] = markdown(nested);
    view.render();
    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 40u);
    EXPECT_EQ(accessibleOf(prose[39])->text(QAccessible::Name), "• level 40");
}

TEST(ChatMarkdownView, ScrollsWhenDraggedOverItsText) {
    auto blocks = std::make_unique<ChatMarkdownBlocks>();
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Paragraph number " + std::to_string(i) + " with some words in it\n\n";
    blocks->setDocument(ChatMarkdownDocument(text));
    RenderedView view(R"(
        import QtQuick
        import VelmorKitViews
        Flickable {
            id: root
            required property var document
            width: 390; height: 400
            contentHeight: view.height
            ChatMarkdownView { id: view; objectName: "markdown"; width: 390; document: root.document }
        })",
                      {{"document", QVariant::fromValue<QObject*>(blocks.get())}}, {},
                      [](QQmlEngine& engine) { useKitViewsModule(engine, markImages()); });
    // Selecting text must not keep a drag from scrolling the transcript.
    QTest::mousePress(view.window(), Qt::LeftButton, {}, QPoint(100, 300));
    for (int y = 290; y >= 100; y -= 10)
        QTest::mouseMove(view.window(), QPoint(100, y));
    QTest::mouseRelease(view.window(), Qt::LeftButton, {}, QPoint(100, 100));
    QCoreApplication::processEvents();
    EXPECT_GT(view.root()->property("contentY").toDouble(), 100);
}

// A message in a transcript that shows 800 points of it, as wide as in `markdownView`.
constexpr const char* scrolledView = R"(
    import QtQuick
    import VelmorKitViews
    Flickable {
        id: root
        required property var document
        width: 390; height: 800
        contentHeight: view.height
        ChatMarkdownView { id: view; objectName: "markdown"; width: 358; document: root.document }
    })";

struct ScrolledMessage {
    std::unique_ptr<ChatMarkdownBlocks> blocks;
    RenderedView view;

    void scrollTo(double contentY) {
        view.root()->setProperty("contentY", contentY);
        view.render();
    }
    double height() const { return view.find("markdown")->height(); }
};

ScrolledMessage scrolled(const std::string& text) {
    auto blocks = std::make_unique<ChatMarkdownBlocks>();
    blocks->setDocument(ChatMarkdownDocument(text));
    const QVariantMap required{{"document", QVariant::fromValue<QObject*>(blocks.get())}};
    return {std::move(blocks), RenderedView(scrolledView, required, {}, [](QQmlEngine& engine) {
                useKitViewsModule(engine, markImages());
            })};
}

// The views of blocks below the message, in the order they stand in.
std::vector<QQuickItem*> blockViews(const RenderedView& view) {
    std::vector<QQuickItem*> found;
    for (QQuickItem* item : view.find("markdown")->childItems())
        if (QString(item->metaObject()->className()).startsWith("ChatMarkdownBlockView"))
            found.push_back(item);
    return found;
}

TEST(ChatMarkdownView, MakesTheViewsOfTheBlocksNearTheScreenOnly) {
    for (const MarkdownShape shape : markdownShapes) {
        const std::string large = markdownOf(shape, largestMarkdownText);
        auto message = scrolled(large);
        message.scrollTo(0);
        const std::size_t made = blockViews(message.view).size();
        // A screenful and a margin around it, however long the message.
        EXPECT_LE(made, 100u) << nameOf(shape);
        auto shorter = scrolled(large.substr(0, large.size() / 10));
        shorter.scrollTo(0);
        EXPECT_EQ(made, blockViews(shorter.view).size()) << nameOf(shape);

        // Scrolled to its end, the message shows its last block where it ends.
        message.scrollTo(message.height() - 800);
        message.view.save("end of " + std::string(nameOf(shape)));
        const auto views = blockViews(message.view);
        EXPECT_LE(views.size(), 2 * made) << nameOf(shape);
        const QQuickItem* last = views.back();
        EXPECT_EQ(last->y() + last->height(), message.height()) << nameOf(shape);
        EXPECT_EQ(last->property("block").toMap(),
                  toVariant(ChatMarkdownDocument(large)).back().toMap())
            << nameOf(shape);
    }
}

TEST(ChatMarkdownView, MakesNoViewsWhileHidden) {
    ChatMarkdownBlocks blocks;
    blocks.setDocument(ChatMarkdownDocument(markdownOf(MarkdownShape::paragraphs, 3'000)));
    RenderedView view(R"(
        import QtQuick
        import VelmorKitViews
        Item {
            id: root
            required property var document
            width: 390; height: 800
            ChatMarkdownView {
                objectName: "markdown"; visible: false; width: 358; document: root.document
            }
        })",
                      {{"document", QVariant::fromValue<QObject*>(&blocks)}}, {},
                      [](QQmlEngine& engine) { useKitViewsModule(engine, markImages()); });
    view.render();
    EXPECT_TRUE(blockViews(view).empty());
    // Its height is known all the same.
    EXPECT_GT(view.find("markdown")->height(), 800);

    view.find("markdown")->setVisible(true);
    view.render();
    EXPECT_FALSE(blockViews(view).empty());
}

// Blocks are measured before their views are made, as exactly as the views then stand: a code
// block in an item too, whose marker stands on the copy button's title.
TEST(ChatMarkdownView, PlacesEachBlockWhereTheWholeMessageDrawnAtOnceHasIt) {
    std::string text = longDocument;
    for (int part = 0; part < 12; ++part)
        text += "\n\n" + std::string(longDocument) + "\n\n```sh\nmake " + std::to_string(part) +
                "\n```\n\n- an item\n  - " + std::string(std::size_t(part) * 40, 'w') + " x" +
                "\n- ```\n  plain " + std::to_string(part) + "\n  ```";
    auto whole = markdown(text);
    auto message = scrolled(text);
    const std::size_t blockCount = ChatMarkdownDocument(text).blocks().size();
    for (const double scale : {1.0, 1.5}) {
        for (auto* engine : {&whole.view.engine(), &message.view.engine()})
            engine->singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, "VelmorType"))
                ->setProperty("textScale", scale);
        whole.view.render();
        // Where each block stands in the message drawn at once, in order.
        std::vector<std::pair<QVariantMap, QRectF>> drawn;
        for (const QQuickItem* view : blockViews(whole.view))
            drawn.emplace_back(view->property("block").toMap(),
                               QRectF(view->position(), view->size()));
        ASSERT_EQ(drawn.size(), blockCount);
        message.scrollTo(0);
        EXPECT_EQ(message.height(), whole.view.find("markdown")->height()) << scale;
        // Scrolled down by half a screen at a time, and then back up.
        std::vector<double> offsets;
        for (double y = 0; y < message.height(); y += 400)
            offsets.push_back(y);
        offsets.push_back(message.height() / 2);
        std::set<std::size_t> seen;
        for (const double y : offsets) {
            message.scrollTo(y);
            // The views stand in the order of their blocks, which screen readers follow.
            // Each is the block after the one before it that reads as it does and stands where
            // it does; blocks that read alike stand apart.
            std::size_t next = 0;
            for (const QQuickItem* view : blockViews(message.view)) {
                const QVariantMap read = view->property("block").toMap();
                const auto block = std::find_if(
                    drawn.begin() + static_cast<std::ptrdiff_t>(next), drawn.end(),
                    [&](const auto& at) { return at.first == read && at.second.y() == view->y(); });
                ASSERT_NE(block, drawn.end()) << y << ": " << view->y();
                const auto index = static_cast<std::size_t>(block - drawn.begin());
                next = index + 1;
                seen.insert(index);
                EXPECT_EQ(view->height(), block->second.height()) << index;
            }
        }
        EXPECT_EQ(seen.size(), blockCount) << scale;
    }
}

TEST(ChatMarkdownView, PlacesEachBlockAsTheRevisedMessageDrawnAtOnceHasIt) {
    std::string text;
    for (int part = 0; part < 60; ++part)
        text += "Part " + std::to_string(part) + "\n\n";
    // What the layout kept from before must move when a block above the screen changes height,
    // rows come or go above it, the message empties and fills again, or the block on the screen
    // grows.
    const std::string wider = std::string(300, 'w') + " x\n\n";
    const std::string revisions[] = {
        text + "End",
        wider + text + "End",
        "Part 0\n\n" + wider + text.substr(8) + "End",
        text.substr(16) + "End",
        "",
        text + "End",
        text + "End " + std::string(400, 'e'),
    };
    auto message = scrolled(revisions[0]);
    for (const std::string& revised : revisions) {
        message.blocks->setDocument(ChatMarkdownDocument(revised));
        message.view.render();
        if (revised.empty()) {
            EXPECT_TRUE(blockViews(message.view).empty());
            continue;
        }
        message.scrollTo(message.height() - 800);
        auto whole = markdown(revised);
        whole.view.render();
        std::map<double, double> drawn;
        for (const QQuickItem* view : blockViews(whole.view))
            drawn.emplace(view->y(), view->height());
        EXPECT_EQ(message.height(), whole.view.find("markdown")->height());
        const auto views = blockViews(message.view);
        ASSERT_FALSE(views.empty());
        for (const QQuickItem* view : views) {
            const auto found = drawn.find(view->y());
            ASSERT_NE(found, drawn.end()) << view->y();
            EXPECT_EQ(found->second, view->height()) << view->y();
        }
        EXPECT_EQ(views.back()->y() + views.back()->height(), message.height());
    }
}

TEST(ChatMarkdownView, LetsGoOfTheViewsOfBlocksFarFromTheScreenUnlessTheyHoldState) {
    auto message = scrolled("```sh\nmake\n```\n\n```sh\n" + std::string(200, 'w') +
                            "\n```\n\nSelect me\n\nAnd not me\n\n" +
                            markdownOf(MarkdownShape::paragraphs, 3'000));
    message.scrollTo(0);
    const std::size_t made = blockViews(message.view).size();
    const auto views = blockViews(message.view);
    ASSERT_GE(views.size(), 4u);
    QQuickItem* copy = message.view.find("Chat copy code");
    message.view.click(*copy);
    // "Copied" shows until the wait ends, which this test does not reach.
    QObject* reset = copy->parentItem()->parentItem()->findChild<QObject*>("copiedReset");
    ASSERT_NE(reset, nullptr);
    reset->setProperty("running", false);
    QQuickItem* scrolledCode = message.view.findAll("Chat code block").at(1);
    scrolledCode->setProperty("contentX", 100);
    QQuickItem* selected = texts(message.view).at(0);
    QMetaObject::invokeMethod(selected, "selectAll");
    const QPointer<QQuickItem> plain = views[3];

    // However far it is scrolled, only the views near the screen are left, and those of the
    // blocks that hold what the user did to them.
    for (double y = 0; y < message.height(); y += 400) {
        message.scrollTo(y);
        EXPECT_LE(blockViews(message.view).size(), 2 * made + 3) << y;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(plain.isNull());

    message.scrollTo(0);
    const auto back = blockViews(message.view);
    ASSERT_GE(back.size(), 4u);
    EXPECT_EQ(back[0], views[0]);
    EXPECT_EQ(accessibleOf(copy)->text(QAccessible::Name), "Code copied");
    EXPECT_EQ(back[1], views[1]);
    EXPECT_EQ(scrolledCode->property("contentX").toDouble(), 100);
    EXPECT_EQ(back[2], views[2]);
    EXPECT_EQ(selected->property("selectedText").toString(), "Select me");
    // A view made again shows its block where the one before it stood.
    EXPECT_EQ(documentOf(texts(message.view).at(1)).toPlainText(), "And not me");
    EXPECT_EQ(back[3]->y(), back[2]->y() + back[2]->height());
}

// The column is a public type, so an application may give it a model before a delegate.
TEST(ChatMarkdownView, FollowsItsModelWithoutADelegateAndShowsItOnceOneComes) {
    ChatMarkdownBlocks blocks;
    blocks.setDocument(ChatMarkdownDocument("one\n\ntwo\n\nthree"));
    RenderedView view(R"(
        import QtQuick
        import VelmorKitViews
        Item {
            id: root
            required property var document
            property Component blockView: Component { ChatMarkdownBlockView {} }
            width: 390; height: 800
            ChatMarkdownColumn { objectName: "markdown"; width: 358; model: root.document }
        })",
                      {{"document", QVariant::fromValue<QObject*>(&blocks)}}, {},
                      [](QQmlEngine& engine) { useKitViewsModule(engine, markImages()); });
    view.render();
    // It grows, shrinks and is written anew, each change told row by row.
    for (const char* text :
         {"one\n\ntwo\n\nthree\n\nfour\n\nfive", "one\n\nfive", "# six\n\nsix"}) {
        blocks.setDocument(ChatMarkdownDocument(text));
        view.render();
        EXPECT_TRUE(blockViews(view).empty()) << text;
        EXPECT_EQ(view.find("markdown")->height(), 0) << text;
    }

    view.find("markdown")->setProperty("delegate", view.root()->property("blockView"));
    view.render();
    ASSERT_EQ(blockViews(view).size(), 2u);
    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 2u);
    EXPECT_EQ(documentOf(prose[0]).toPlainText(), "six");
    EXPECT_EQ(blockViews(view)[0]->property("block").toMap().value("kind"), "heading");
    EXPECT_GT(view.find("markdown")->height(), 0);

    // Without its delegate again, it lets go of the views and still follows the model.
    ASSERT_TRUE(view.find("markdown")
                    ->setProperty("delegate", QVariant::fromValue<QQmlComponent*>(nullptr)));
    blocks.setDocument(ChatMarkdownDocument("# six\n\nsix\n\nseven"));
    view.render();
    EXPECT_TRUE(blockViews(view).empty());
    EXPECT_EQ(view.find("markdown")->height(), 0);
    view.find("markdown")->setProperty("delegate", view.root()->property("blockView"));
    view.render();
    EXPECT_EQ(blockViews(view).size(), 3u);
}

TEST(ChatMarkdownView, DrawsNothingForAnEmptyDocument) {
    auto [blocks, view] = markdown("");
    EXPECT_EQ(view.find("markdown")->height(), 0);
}

TEST(ChatMarkdownView, StandsMarkersOnEachBlocksFirstTextAndSizesByThePoint) {
    auto [blocks, view] = markdown(
        "Before\n\n- ***\n- ## Big item\n- ### Smaller item\n- ```sh\n  make\n  ```\n- ```\n  "
        "make\n  ```\n");
    // The user's text size grows the fonts, not the marker column's least width.
    view.engine()
        .singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, "VelmorType"))
        ->setProperty("textScale", 1.5);
    view.save("text-scale");

    const auto prose = texts(view);
    ASSERT_EQ(prose.size(), 3u);
    const QQuickItem* markdownItem = view.find("markdown");
    const auto boxOf = [&](const QQuickItem* item) {
        return item->mapRectToItem(markdownItem, QRectF(0, 0, item->width(), item->height()));
    };
    EXPECT_EQ(boxOf(prose[1]).left(), 16 + 8);
    // Headings take their level's font alone, without the tracking of its text style.
    for (const QQuickItem* heading : {prose[1], prose[2]})
        EXPECT_EQ(heading->property("font").value<QFont>().letterSpacing(), 0);
    EXPECT_EQ(prose[1]->property("font").value<QFont>().pixelSize(), 30);
    EXPECT_EQ(prose[2]->property("font").value<QFont>().pixelSize(), 26);

    // A rule in an item stands on its marker's baseline, and the marker stays below the text
    // before it.
    std::vector<QQuickItem*> labels;
    collect(view.find("markdown"), "QQuickText", labels);
    const auto labelled = [&](const QString& text) {
        std::vector<QQuickItem*> found;
        std::ranges::copy_if(labels, std::back_inserter(found), [&](QQuickItem* label) {
            return label->property("text").toString() == text && label->isVisible();
        });
        return found;
    };
    const auto baselineOf = [&](const QQuickItem* label) {
        return label->mapToItem(markdownItem, {0, label->property("baselineOffset").toDouble()})
            .y();
    };
    const auto markers = labelled("•");
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_GE(boxOf(markers[0]).top(), boxOf(prose[0]).bottom());
    std::vector<QQuickItem*> rules;
    collect(view.find("markdown"), "QQuickRectangle", rules);
    std::erase_if(rules, [](QQuickItem* rule) { return rule->height() != 1; });
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_NEAR(boxOf(rules[0]).bottom(), baselineOf(markers[0]), 0.5);
    // A code block's marker stands on its header's first text: the language, or else the title
    // of the copy button.
    ASSERT_EQ(labelled("sh").size(), 1u);
    ASSERT_EQ(labelled("Copy").size(), 2u);
    EXPECT_NEAR(baselineOf(markers[3]), baselineOf(labelled("sh")[0]), 0.5);
    EXPECT_NEAR(baselineOf(markers[4]), baselineOf(labelled("Copy")[1]), 0.5);
}

} // namespace
} // namespace velmor::testing
