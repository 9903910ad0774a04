// What one status read costs the open main menu when it changes one login's reading: the menu's
// rows brought up to date and the popover drawn again, at ten times the logins and phones. The
// library's resources don't lie beside the benchmark, so every engine's mark is drawn as the
// terminal symbol, alike at both sizes.

#include "DuviduDesign/DesignModule.h"
#include "VelmorKit/Common/AgentMarkImages.h"
#include "VelmorMac/Views/MacMenuView/MacMenuPresenter.h"
#include "VelmorMac/Views/MacViewsModule.h"
#include "harness/figures.h"
#include "support/MacDoubles.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryFolder.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>
#include <string>

using namespace velmor;

namespace {

constexpr const char* popover = R"(
    import QtQuick
    import VelmorMacViews
    MacMenuView { required property MacMenuPresenter shown; presenter: shown })";

const Date benchNow = Date(Seconds(1'800'000'000));

/// The open menu over a model that reads `logins` logins and `phones` paired phones.
class OpenMenu {
public:
    OpenMenu(int logins, int phones) : logins_(logins), phones_(phones) {
        apply(0);
        presenter_ = std::make_unique<MacMenuPresenter>(
            menu_,
            MacMenuInputs{
                .setupScreen = [] { return MacSetupModel::Screen(MacSetupModel::Screen::Setup{}); },
                .updateInputs = [] { return std::optional<MacUpdateInputs>(); },
                .updateBanner = [] { return std::optional<std::string>(); },
                .hostName = [] { return std::string("studio.local"); },
                .now = [] { return benchNow; },
                .replacementFailure = [] { return std::optional<MacReplacementFailure>(); }},
            MacMenuActions{});
        useMacViewsModule(engine_);
        QQmlComponent component(&engine_);
        component.setData(popover, QUrl(QStringLiteral("qrc:/bench/Popover.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"shown", QVariant::fromValue<QObject*>(presenter_.get())}})));
        if (!root_) {
            std::fprintf(stderr, "%s", component.errorString().toUtf8().constData());
            return;
        }
        root_->setParentItem(window_.contentItem());
        window_.resize(int(root_->implicitWidth()), int(root_->implicitHeight()));
        window_.show();
        window_.grabWindow();
    }

    bool loaded() const { return root_ != nullptr; }

    /// A status in which only the first login's reading differs from the last one's.
    void status() {
        apply(++reads_);
        window_.grabWindow();
    }

private:
    void apply(int read) {
        CatalogSnapshot snapshot;
        for (int login = 0; login < logins_; ++login) {
            const std::uint32_t used =
                login == 0 ? 100 + 10 * static_cast<std::uint32_t>(read % 2) : 300;
            UsageReading reading{.status = UsageStatus::usageOk,
                                 .readAtUnixMs = 1'799'999'700'000,
                                 .headlineId = "week",
                                 .source = "oauth"};
            reading.windows.push_back({.id = "week", .label = "Week", .usedPermille = used});
            snapshot.usageAccounts.push_back({.engine = "claude",
                                              .accountId = "acct-" + std::to_string(login),
                                              .label = "Login " + std::to_string(login),
                                              .plan = "max",
                                              .reading = reading,
                                              .email = "dev@velmor.example"});
        }
        std::vector<LocalDevice> devices;
        for (int phone = 0; phone < phones_; ++phone)
            devices.push_back({"dev-" + std::to_string(phone), "AbCdEfGhIjKlMnOpQrStUvWx",
                               phone % 2 == 0, LocalRoute::lan, "Phone " + std::to_string(phone)});
        menu_.apply(snapshot, devices, false);
    }

    int logins_;
    int phones_;
    int reads_ = 0;
    testing::ManualScheduler scheduler_;
    testing::ScriptedControlClient client_;
    UserDefaults defaults_;
    MacMenuModel menu_{scheduler_, client_, defaults_};
    std::unique_ptr<MacMenuPresenter> presenter_;
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
};

bench::Case statuses(OpenMenu& menu) {
    return [&menu](benchmark::State& state) {
        if (!menu.loaded())
            state.SkipWithError("the menu does not load");
        for (auto _ : state)
            menu.status();
    };
}

} // namespace

int main(int argc, char** argv) {
    // What the views keep, and the desktop's settings they read, stay apart from the machine's.
    const testing::ProcessHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useSoftwareSceneGraph();
    const QGuiApplication application(argc, argv);
    OpenMenu small(2, 5);
    OpenMenu large(20, 50);
    const auto times =
        bench::medians({{"status/2-5", statuses(small)}, {"status/20-50", statuses(large)}});
    bench::reportAtMost("menu_status_growth", times.at("status/20-50") / times.at("status/2-5"), 2);
}
