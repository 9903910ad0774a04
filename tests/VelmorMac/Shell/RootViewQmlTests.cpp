#include "CoordinatorFixture.h"
#include "VelmorMac/Shell/MacPopover.h"
#include "VelmorMac/Shell/MacRootViewModel.h"
#include "VelmorMac/Shell/MacShellModule.h"
#include "VelmorMac/Views/MacScreenState.h"
#include "VelmorMac/Views/MacViewsModule.h"
#include "support/View/RenderedView.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QtTest/QTest>

namespace velmor::testing {
namespace {

/// A screen that shows whose presenter it has.
constexpr std::string_view setupScreen = R"(
import QtQuick
import DuviduDesign

Item {
    required property QtObject presenter
    objectName: "screen." + presenter.objectName
    implicitWidth: 340
    implicitHeight: 120
    VelmorText { anchors.centerIn: parent; text: parent.objectName }
}
)";

struct RootViewQml : Coordinator {
    RootViewQml() {
        QQmlEngine registering;
        useShellModule(registering);
        Files::writeAtomically(screenFile, setupScreen).value();
    }

    TemporaryFolder folder;
    std::string screenFile = folder.path("SetupScreen.qml");
    MacScreenTable screens{
        {"setup",
         {"file://" + screenFile,
          [](MacRootView&) {
              auto presenter = std::make_unique<QObject>();
              presenter->setObjectName("setup");
              return presenter;
          }}},
        // Named after the login that the route shows.
        {"account", {"file://" + screenFile, [](MacRootView& root) {
                         auto presenter = std::make_unique<QObject>();
                         const auto& route =
                             std::get<MacRoute::Account>(root.coordinator().route());
                         presenter->setObjectName(QString::fromStdString(route.login.id()));
                         presenter->setProperty("email", QString::fromStdString(route.login.email));
                         return presenter;
                     }}}};
    MacRootView root{scheduler, app, "/Applications/Velmor.app", [](const std::string&) {}};

    MacRootViewModel model{root, screens};

    /// The name of the screen's presenter; empty without one.
    std::string presenterName() {
        return model.screenPresenter() ? model.screenPresenter()->objectName().toStdString() : "";
    }
};

TEST_F(RootViewQml, ShowsTheScreenOfTheRouteAndFitsThePanelToIt) {
    RenderedView view("import VelmorMac.Shell\nMacRootView {}",
                      {{"presenter", QVariant::fromValue<QObject*>(&model)},
                       {"margin", 24},
                       {"topMargin", 4},
                       {"bottomMargin", 38}});
    ASSERT_EQ(app.route().name(), "setup");
    EXPECT_NE(view.find("screen.setup"), nullptr);
    EXPECT_EQ(view.root()->implicitWidth(), 340 + 48);
    EXPECT_EQ(view.root()->implicitHeight(), 120 + 4 + 38);
    view.save("setup");

    // A route whose screen isn't there shows the empty panel.
    app.setRoute(MacRoute::Menu{});
    EXPECT_EQ(view.root()->property("screenHeight"), 0);
    EXPECT_EQ(view.root()->implicitHeight(), 60 + 4 + 38);
    view.save("empty");

    app.setRoute(MacRoute::Setup{});
    EXPECT_EQ(view.root()->property("screenHeight"), 120);
}

TEST_F(RootViewQml, MakesTheScreenAnewForAnotherLogin) {
    app.setRoute(MacRoute::Account{{.engine = "codex", .accountId = "a"}});
    EXPECT_EQ(presenterName(), "codex:a");
    app.setRoute(MacRoute::Account{{.engine = "codex", .accountId = "b"}});
    EXPECT_EQ(presenterName(), "codex:b");
    // Two unidentified logins of one label share an id, and still have screens of their own.
    app.setRoute(
        MacRoute::Account{{.engine = "codex", .label = "Work", .email = "a@velmor.example"}});
    app.setRoute(
        MacRoute::Account{{.engine = "codex", .label = "Work", .email = "b@velmor.example"}});
    EXPECT_EQ(presenterName(), "codex:Work");
    EXPECT_EQ(model.screenPresenter()->property("email").toString().toStdString(),
              "b@velmor.example");
    app.setRoute(MacRoute::Pair{});
    EXPECT_EQ(presenterName(), "");
}

TEST_F(RootViewQml, EscapeLeadsBackOrAsksToClose) {
    RenderedView view("import VelmorMac.Shell\nMacRootView {}",
                      {{"presenter", QVariant::fromValue<QObject*>(&model)},
                       {"margin", 0},
                       {"topMargin", 0},
                       {"bottomMargin", 0}});
    int closings = 0;
    QObject::connect(&model, &MacRootViewModel::closeRequested, [&closings] { ++closings; });
    app.setRoute(MacRoute::Account{{.engine = "codex", .accountId = "a"}});
    view.pressKey(Qt::Key_Escape);
    EXPECT_EQ(app.route().name(), "menu");
    EXPECT_EQ(closings, 0);
    view.pressKey(Qt::Key_Escape);
    EXPECT_EQ(closings, 1);
}

/// A menu of two entries, each of which could lead to another screen.
constexpr std::string_view menuScreen = R"(
import QtQuick
import DuviduDesign

Column {
    required property QtObject presenter
    VelmorButton { objectName: "first"; text: "First" }
    VelmorButton { objectName: "second"; text: "Second" }
}
)";

TEST_F(RootViewQml, GivesTheFocusBackToTheMenuEntryThatLedToAScreen) {
    const std::string menuFile = folder.path("MenuScreen.qml");
    Files::writeAtomically(menuFile, menuScreen).value();
    const auto plain = [](MacRootView&) { return std::make_unique<QObject>(); };
    const MacScreenTable withMenu{{"menu", {"file://" + menuFile, plain}},
                                  {"account", {"file://" + screenFile, plain}}};
    MacRootViewModel menuModel(root, withMenu);
    app.setRoute(MacRoute::Menu{});
    RenderedView view("import VelmorMac.Shell\nMacRootView {}",
                      {{"presenter", QVariant::fromValue<QObject*>(&menuModel)},
                       {"margin", 0},
                       {"topMargin", 0},
                       {"bottomMargin", 0}});
    view.pressKey(Qt::Key_Tab);
    view.pressKey(Qt::Key_Tab);
    ASSERT_EQ(view.focusedItem()->objectName(), "second");

    // Back by the pointer gives the focus without a ring; Escape shows where it went.
    const struct {
        const char* back;
        bool byKey;
    } cases[] = {{"pointer", false}, {"Escape", true}};
    for (const auto& way : cases) {
        SCOPED_TRACE(way.back);
        app.setRoute(MacRoute::Account{{.engine = "codex", .accountId = "a"}});
        if (way.byKey)
            view.pressKey(Qt::Key_Escape);
        else
            app.setRoute(MacRoute::Menu{});
        ASSERT_EQ(app.route().name(), "menu");
        QQuickItem* focused = view.focusedItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), "second");
        EXPECT_EQ(focused->property("visualFocus").toBool(), way.byKey);
    }
}

TEST_F(RootViewQml, EscapeOnTheMenuPutsThePopoverAway) {
    app.setRoute(MacRoute::Menu{});
    for (const auto style : {MacPopover::Style::besideTrayIcon, MacPopover::Style::window}) {
        MacPopover popover(root, screens, useMacViewsModule, style);
        int quits = 0;
        popover.onCloseRequested = [&quits] { ++quits; };
        popover.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(popover.view()));
        QTest::keyClick(popover.view(), Qt::Key_Escape);
        if (style == MacPopover::Style::besideTrayIcon) {
            EXPECT_FALSE(popover.isOpen());
        } else {
            // Closing the window would quit.
            EXPECT_EQ(popover.view()->visibility(), QWindow::Minimized);
            EXPECT_EQ(quits, 0);
        }
    }
}

/// The screens go by the usable height of the screen that the popover shows on, which follows it
/// from one screen to the other: here a tall one and a short one at twice the scale.
TEST_F(RootViewQml, GoesByTheHeightOfTheScreenThatThePopoverShowsOn) {
    const QList<QScreen*> displays = QGuiApplication::screens();
    ASSERT_EQ(displays.size(), 2);
    ASSERT_NE(displays[0]->availableGeometry().height(), displays[1]->availableGeometry().height());
    MacPopover popover(root, screens, useMacViewsModule, MacPopover::Style::besideTrayIcon);
    for (QScreen* display : {displays[1], displays[0], displays[1]}) {
        const QRect room = display->availableGeometry();
        popover.open(QPoint(room.center().x(), room.top()));
        EXPECT_EQ(popover.view()->screen(), display);
        EXPECT_EQ(root.screenVisibleHeight(), room.height());
        popover.close();
    }
}

/// A presenter that follows the name of the route, as a screen follows the models that it reads,
/// and tells its view of each change.
class RouteFollower : public QObject {
public:
    explicit RouteFollower(MacRootCoordinator& app)
        : state_([&app] { return std::string(app.route().name()); },
                 [this] { setObjectName(QString::fromStdString(state_.value())); }) {}

private:
    MacScreenState<std::string> state_;
};

TEST_F(RootViewQml, TellsAScreenThatGoesNothingMore) {
    int told = 0;
    const MacScreenTable following{
        {"setup", {"file://" + screenFile, [&told](MacRootView& root) {
                       auto presenter = std::make_unique<RouteFollower>(root.coordinator());
                       QObject::connect(presenter.get(), &QObject::objectNameChanged,
                                        [&told] { ++told; });
                       return presenter;
                   }}}};
    MacRootViewModel followingModel(root, following);
    ASSERT_EQ(app.route().name(), "setup");

    // The old screen's view would only lay itself out again to be thrown away.
    app.setRoute(MacRoute::Menu{});
    EXPECT_EQ(followingModel.screenPresenter(), nullptr);
    EXPECT_EQ(told, 0);

    // The screen that comes in its place hears of changes again.
    app.setRoute(MacRoute::Setup{});
    ASSERT_NE(followingModel.screenPresenter(), nullptr);
    EXPECT_FALSE(followingModel.screenPresenter()->signalsBlocked());
}

/// The notice windows that show.
std::vector<QQuickView*> notices() {
    std::vector<QQuickView*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->flags().testFlag(Qt::Dialog))
            shown.push_back(qobject_cast<QQuickView*>(window));
    return shown;
}

TEST_F(RootViewQml, ShowsANoticeInAWindowOfItsOwn) {
    MacPopover popover(root, screens, useMacViewsModule, MacPopover::Style::window);
    popover.showNotice("Velmor 2.0 is available", "Get it at example.com");
    ASSERT_EQ(notices().size(), 1u);
    QQuickView* notice = notices().front();
    EXPECT_EQ(notice->title(), "Velmor 2.0 is available");
    const auto* message = notice->rootObject()->findChild<QQuickItem*>("mac.notice.message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("text"), "Get it at example.com");

    // A later notice takes the place of the one that shows; OK dismisses it.
    popover.showNotice("Velmor is up to date", "");
    ASSERT_EQ(notices().size(), 1u);
    auto* ok = notices().front()->rootObject()->findChild<QQuickItem*>("mac.notice.ok");
    ASSERT_NE(ok, nullptr);
    QMetaObject::invokeMethod(ok, "clicked");
    EXPECT_TRUE(notices().empty());
}

/// Away from the panel its shadow only fades, down from its bottom edge and out from its sides,
/// past the rounded outline of the panel that casts it, 18 points lower.
TEST(MacPopoverPanel, CastsAShadowBelowItThatFadesWithoutAStep) {
    QQmlEngine registering;
    useShellModule(registering);
    RenderedView view(R"(
        import QtQuick
        import VelmorMac.Shell
        Rectangle {
            color: "#c8d0c4"
            implicitWidth: 388
            implicitHeight: 160
            MacPopoverPanel {
                anchors.fill: parent; radius: 16; margin: 24; topMargin: 4; bottomMargin: 38
            }
        })");
    const QImage picture = view.render(2);
    view.save("panel over a light desktop");
    const QColor desktop = picture.pixelColor(4, 4);
    const QColor belowPanel = picture.pixelColor(388, (160 - 38 + 14) * 2);
    const QColor panel = picture.pixelColor(388, 80 * 2);
    EXPECT_LT(belowPanel.lightness(), desktop.lightness() - 20);
    // The popover's colour lets a little of what lies below show through.
    const QColor popover(30, 36, 31);
    EXPECT_LE(std::abs(panel.red() - popover.red()) + std::abs(panel.green() - popover.green()) +
                  std::abs(panel.blue() - popover.blue()),
              24)
        << panel.name().toStdString();

    // Each channel may round a level off, as colours laid over one another do.
    const auto notDarker = [](const QImage& image, QPoint at, QPoint before) {
        const QColor colour = image.pixelColor(at);
        const QColor previous = image.pixelColor(before);
        return colour.red() >= previous.red() - 1 && colour.green() >= previous.green() - 1 &&
               colour.blue() >= previous.blue() - 1;
    };
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const QImage drawn = view.render(scale);
        const int panelBottom = (160 - 38) * scale;
        // Straight down from the middle, from where the corner begins to curve and from past the
        // corner. Below the curve itself the shadow darkens towards the corner that casts it.
        for (const int x : {194 * scale, 48 * scale, 12 * scale}) {
            for (int y = panelBottom + 1; y < drawn.height(); ++y)
                ASSERT_TRUE(notDarker(drawn, {x, y}, {x, y - 1}))
                    << "darker again at " << x << "," << y << " of " << drawn.height();
        }
        // Out to the side, along rows below the panel, above and below the caster's bottom.
        for (const int y : {panelBottom + 4 * scale, panelBottom + 17 * scale,
                            panelBottom + 19 * scale, panelBottom + 30 * scale}) {
            for (int x = 194 * scale - 1; x >= 0; --x)
                ASSERT_TRUE(notDarker(drawn, {x, y}, {x + 1, y}))
                    << "darker again at " << x << "," << y;
        }
    }
}

} // namespace
} // namespace velmor::testing
