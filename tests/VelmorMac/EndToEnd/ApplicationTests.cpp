#include "Application.h"

#include "VelmorCoreFFI/DeviceChannel.h"
#include "VelmorCoreFFI/Functions.h"
#include "VelmorPlatform/Text.h"
#include "VelmorPlatform/Variant.h"
#include "support/SecretSearch.h"

#include <csignal>

namespace velmor::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

struct Quitting : Allowed, ::testing::WithParamInterface<int> {};

TEST_P(Quitting, ShowsAWindowWithoutATrayAndQuitsOnASignalStoppingTheService) {
    ASSERT_TRUE(agent.register_());
    StandIn service(Folders::home(), StandIn::StartedElsewhere{});
    const int servicePid = service.call("host").at("pid");

    launch();
    ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
    ASSERT_TRUE(waitUntil([&] { return logged("daemon_reachable=true") > 0; }, 20s)) << log();
    EXPECT_EQ(logged("menu_opened"), 1u) << log();

    // Hidden and shown again, the window is active once more: that is an opening.
    xdotool({"windowunmap", "--sync", window});
    ASSERT_TRUE(waitUntil([&] { return logged("menu_close_signal source=deactivated") == 1; }))
        << log();
    xdotool({"windowmap", "--sync", window});
    ASSERT_TRUE(waitUntil([&] {
        xdotool({"windowfocus", window});
        return xdotool({"getwindowfocus"}) == window;
    }));
    ASSERT_TRUE(waitUntil([&] { return logged("menu_opened") == 2; }, 20s)) << log();

    ::kill(pid_t(velmor.processId()), GetParam());
    ASSERT_TRUE(velmor.waitForFinished(10'000));
    EXPECT_EQ(velmor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmor.exitCode(), 0);
    EXPECT_EQ(logged(".qml:"), 0u) << log();
    EXPECT_TRUE(waitUntil([&] { return ::kill(servicePid, 0) != 0; }, 10s));
}

INSTANTIATE_TEST_SUITE_P(TerminationAndInterruption, Quitting, ::testing::Values(SIGTERM, SIGINT));

/// A session bus with a stand-in for the desktop's tray on it: one that hosts the items itself, or
/// with `--apart` a watcher alone, beside which a shell comes and goes as the items' host.
struct Tray {
    explicit Tray(const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        host.setProcessEnvironment(environment);
        host.start(TRAY_HOST, arguments);
        host.waitForReadyRead(10'000);
        host.readLine();
    }
    ~Tray() {
        QDBusConnection::disconnectFromBus("shell");
        host.terminate();
        host.waitForFinished();
    }

    /// The bus name of the first item that has registered.
    QString item() {
        items += QString::fromUtf8(host.readAllStandardOutput());
        return items.split('\n').first().trimmed();
    }
    /// How many times an item has registered with the watcher.
    std::size_t registrations() {
        item();
        return std::size_t(items.count('\n'));
    }

    /// The shell starts, each time under a name of its own as a new process has, and registers
    /// that name with the watcher.
    void startShell() {
        QDBusConnection shell = QDBusConnection::connectToBus(address, "shell");
        shellName = "org.kde.StatusNotifierHost-" + QString::number(++shells);
        ASSERT_TRUE(shell.registerService(shellName));
        const QDBusMessage reply =
            shell.call(QDBusMessage::createMethodCall(
                           "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierHost")
                       << shellName);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    /// The shell quits or crashes; its watcher doesn't notice.
    void stopShell() {
        ASSERT_TRUE(QDBusConnection::connectToBus(address, "shell").unregisterService(shellName));
    }

    /// Clicks the item's icon, and gives the error that the call met, if any.
    QString activate() {
        QDBusConnection connection = QDBusConnection::connectToBus(address, "test");
        const QDBusMessage reply =
            connection.call(QDBusMessage::createMethodCall(item(), "/StatusNotifierItem",
                                                           "org.kde.StatusNotifierItem", "Activate")
                            << 0 << 0);
        return reply.errorMessage();
    }

    SessionBus bus;
    const QString address = bus.address;
    QProcess host;
    QString items;
    QString shellName;
    int shells = 0;
};

TEST_F(Application, OpensThePopoverFromTheTrayAndClosesItWhenItLosesFocus) {
    Tray tray;
    launch(tray.address);
    ASSERT_TRUE(waitUntil([&] { return !tray.item().isEmpty(); }, 20s)) << log();
    ASSERT_TRUE(waitUntil([&] { return logged("launch_refresh_started") > 0; }, 20s)) << log();
    EXPECT_FALSE(findWindow());
    EXPECT_EQ(logged("menu_open_signal"), 0u);

    for (const std::size_t opening : {1u, 2u}) {
        EXPECT_EQ(tray.activate(), "");
        ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
        ASSERT_TRUE(waitUntil([&] { return logged("menu_opened") == opening; }, 20s)) << log();
        // The focus moves to the desktop itself.
        xdotool({"windowfocus", xdotool({"search", "--maxdepth", "0", "--name", ""})});
        ASSERT_TRUE(
            waitUntil([&] { return logged("menu_close_signal source=hidden") == opening; }, 20s))
            << log();
        // The application hides the window before the display server has unmapped it.
        EXPECT_TRUE(waitUntil([&] { return !findWindow(); }));
    }
}

TEST_F(Application, ShowsTheWindowWhileTheShellThatHostsTheTrayIsGoneThoughItsWatcherStays) {
    Tray tray({"--apart"});
    ASSERT_NO_FATAL_FAILURE(tray.startShell());
    launch(tray.address);
    ASSERT_TRUE(waitUntil([&] { return logged("tray_changed shows=true") == 1; }, 20s)) << log();
    EXPECT_EQ(tray.registrations(), 1u);
    EXPECT_FALSE(findWindow());

    // The shell quits: the window is the way in until it is back, and then the icon again, which
    // the new shell reads from the watcher and opens the popover with.
    ASSERT_NO_FATAL_FAILURE(tray.stopShell());
    ASSERT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
    EXPECT_TRUE(waitUntil([&] { return logged("tray_changed shows=false") == 1; })) << log();
    EXPECT_TRUE(findWindow());
    // The window made again tells of its opening, as the popover does.
    EXPECT_TRUE(waitUntil([&] { return logged("menu_open_signal source=onAppear") == 1; }))
        << log();
    ASSERT_NO_FATAL_FAILURE(tray.startShell());
    EXPECT_TRUE(waitUntil([&] { return !findWindow() && tray.registrations() == 2; }, 20s))
        << log();
    EXPECT_EQ(tray.activate(), "");
    EXPECT_TRUE(waitUntil([&] { return findWindow(); }, 20s)) << log();
    EXPECT_TRUE(waitUntil([&] { return logged("menu_open_signal source=onAppear") == 2; }))
        << log();
    xdotool({"windowfocus", xdotool({"search", "--maxdepth", "0", "--name", ""})});
    EXPECT_TRUE(waitUntil([&] { return !findWindow(); }, 20s)) << log();

    // Restarts, gone and back at once: each ends with the icon in the tray and no window.
    for (int restart = 1; restart <= 5; ++restart) {
        const std::size_t registered = tray.registrations();
        ASSERT_NO_FATAL_FAILURE(tray.stopShell());
        ASSERT_NO_FATAL_FAILURE(tray.startShell());
        EXPECT_TRUE(waitUntil(
            [&] {
                return tray.registrations() > registered &&
                       log().rfind("tray_changed shows=false") <
                           log().rfind("tray_changed shows=true") &&
                       !findWindow();
            },
            20s))
            << restart << ":\n"
            << log();
    }
    EXPECT_EQ(velmor.state(), QProcess::Running);
}

struct SecondLaunch : Allowed {
    /// Launches the first copy, with its service allowed and answering.
    void launchFirst() {
        ASSERT_TRUE(agent.register_());
        service.emplace(Folders::home(), StandIn::StartedElsewhere{});
        launch(tray.address);
        ASSERT_TRUE(waitUntil([&] { return logged("daemon_reachable=true") > 0; }, 20s)) << log();
    }

    Tray tray;
    std::optional<StandIn> service;
};

TEST_F(SecondLaunch, HandsOverToTheFirstCopyWhichShowsItsPopoverAndKeepsTheService) {
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    const int servicePid = service->call("host").at("pid");
    ASSERT_TRUE(waitUntil([&] { return !tray.item().isEmpty(); }, 20s)) << log();
    EXPECT_EQ(logged("menu_opened"), 0u);

    QProcess second;
    second.setProcessEnvironment(velmor.processEnvironment());
    second.start(velmor.program(), {});
    ASSERT_TRUE(second.waitForFinished(20'000)) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return logged("menu_opened") == 1; }, 20s)) << log();
    EXPECT_EQ(logged("handover_received"), 1u);
    EXPECT_EQ(velmor.state(), QProcess::Running);
    EXPECT_EQ(service->call("host").at("pid"), servicePid);
}

TEST_F(SecondLaunch, QuitsSayingWhyWhereItCannotClaimAndLeavesTheFirstCopyRunning) {
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    const int servicePid = service->call("host").at("pid");

    // Root may write anywhere, so the second copy's state folder lies below a plain file: it can
    // make neither its folder nor its lock, and can't tell that the first copy runs.
    const std::string state = root.path("state");
    ASSERT_TRUE(Files::writeAtomically(state, ""));
    QProcessEnvironment environment = velmor.processEnvironment();
    environment.insert("XDG_STATE_HOME", QString::fromStdString(state));
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(velmor.program(), {});
    const bool quit = second.waitForFinished(20'000);
    const std::string secondLog = second.readAllStandardError().toStdString();
    ASSERT_TRUE(quit) << secondLog;
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_THAT(secondLog, ::testing::HasSubstr("instance_claim_failed folder=" + state +
                                                "/example.velmor.mac error=Not a directory"));
    EXPECT_THAT(secondLog, ::testing::Not(::testing::HasSubstr("launch_refresh_started")));
    EXPECT_EQ(velmor.state(), QProcess::Running);
    EXPECT_EQ(service->call("host").at("pid"), servicePid);
}

TEST_F(SecondLaunch, RunsOnceTheCopyThatIsQuittingHasGone) {
    ASSERT_NO_FATAL_FAILURE(launchFirst());

    // The first copy is asked to quit, and held before its event loop could take a call.
    const auto first = pid_t(velmor.processId());
    ::kill(first, SIGTERM);
    ::kill(first, SIGSTOP);
    QProcess second;
    second.setProcessEnvironment(velmor.processEnvironment());
    std::string secondLog;
    const auto secondLogged = [&](std::string_view text) {
        secondLog += second.readAllStandardError().toStdString();
        return secondLog.contains(text);
    };
    second.start(velmor.program(), {});
    ASSERT_TRUE(waitUntil(
        [&] {
            return secondLogged("handover_unanswered") || second.state() == QProcess::NotRunning;
        },
        20s));
    ASSERT_EQ(second.state(), QProcess::Running) << secondLog;
    ::kill(first, SIGCONT);
    ASSERT_TRUE(velmor.waitForFinished(10'000));

    ASSERT_TRUE(waitUntil([&] { return secondLogged("launch_refresh_started"); }, 20s))
        << secondLog;
    EXPECT_EQ(second.state(), QProcess::Running);
    second.terminate();
    EXPECT_TRUE(second.waitForFinished(10'000));
}

TEST_F(SecondLaunch, StartsAfterACopyThatCrashedLeavingItsLockAndSocket) {
    ASSERT_NO_FATAL_FAILURE(launchFirst());
    velmor.kill();
    ASSERT_TRUE(velmor.waitForFinished(10'000));
    const std::string folder = Files::join(Folders::state(), "example.velmor.mac");
    ASSERT_TRUE(Files::exists(Files::join(folder, "instance.lock")));
    ASSERT_TRUE(Files::exists(Files::join(folder, "instance.sock")));

    log_.clear();
    launch(tray.address);
    ASSERT_TRUE(waitUntil([&] { return logged("daemon_reachable=true") > 0; }, 20s)) << log();
    EXPECT_EQ(logged("instance_handover_unanswered"), 0u);
}

/// A phone that pairs from what the menu shows.
struct Pairing : OnTheMenu {
    /// Carries the phone's bytes to the host and back until neither has more to say.
    void exchange() {
        for (Bytes reply = service->exchange(pipe);;) {
            if (!reply.empty())
                phone->receiveBytes(reply);
            const auto frame = phone->nextOutbound();
            if (!frame)
                return;
            reply = service->exchange(pipe, *frame);
        }
    }

    /// Opens the pairing screen, pairs a phone from the code that a camera reads off it, checks
    /// that the screen shows the phone's words, and confirms.
    void pairPhone(const std::string& label) {
        press("Pair an iPhone");
        std::vector<std::string> read;
        ASSERT_TRUE(waitUntil(
            [&] {
                read = readQRCodes(screenshot());
                return !read.empty();
            },
            20s))
            << log();
        ASSERT_EQ(read.size(), 1u);
        const auto offer = service->call("offer");
        EXPECT_EQ(read[0], offer["qr_payload"].get<std::string>());
        addInvite(secrets, read[0], offer["manual_code"]);

        const std::string identityFile = root.path(label + "-identity");
        const auto identity = DeviceIdentity::loadOrGenerate(identityFile);
        addSpellings(secrets, {toBytes(Files::read(identityFile, SIZE_MAX).value())});
        const auto now = std::chrono::system_clock::now();
        phone = DeviceChannel::pairWithQrPayload(
            identity, read[0], generateDeviceId(),
            unixSeconds(std::chrono::time_point_cast<Seconds>(now)), label);
        pipe = service->call("open_pipe");
        exchange();
        const auto sas = phone->nextEvent();
        ASSERT_TRUE(sas && holds<DeviceChannelEvent::PairingSas>(*sas));
        const auto& words = std::get<DeviceChannelEvent::PairingSas>(*sas).words;
        ASSERT_EQ(words.size(), 4u);
        // The screen's words, as a screen reader reads them.
        const QString shown = QString::fromStdString(Text::joined(words, "  "));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto text = accessibility.find(shown);
                return text && text->name == shown;
            },
            20s))
            << shown.toStdString() << "\n"
            << log();
        // The fingerprints may show a frame after the words.
        std::optional<Accessibility::Element> device;
        ASSERT_TRUE(waitUntil(
            [&] {
                device = accessibility.find(QString::fromStdString(label + " fingerprint SHA256 "));
                return device.has_value();
            },
            20s))
            << accessibility.described() << log();
        const std::string fingerprint = device->name.split(' ').last().toStdString();

        press("Confirm");
        phone->confirmPairing(true);
        // The host's user has confirmed once the host tells the phone so.
        std::optional<DeviceChannelEvent> event;
        ASSERT_TRUE(waitUntil(
            [&] {
                exchange();
                event = phone->nextEvent();
                return event.has_value();
            },
            20s))
            << log();
        EXPECT_EQ(event, DeviceChannelEvent(DeviceChannelEvent::Established{}));
        // The host keeps the phone that the screen named, and the menu lists it.
        EXPECT_TRUE(std::ranges::any_of(service->call("host")["devices"], [&](const auto& kept) {
            return kept["fingerprint"] == fingerprint && kept["label"] == label;
        })) << service->call("host")["devices"].dump();
        // The menu reads its list of phones when it opens. Until then the focus tells a screen
        // reader which phone is paired.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto focus = accessibility.focused();
                return focus && focus->name == "Pair an iPhone" &&
                       focus->description == QString::fromStdString(label + " is paired");
            },
            20s))
            << accessibility.described();
        reopen();
        EXPECT_TRUE(waitUntil(
            [&] { return accessibility.find(QString::fromStdString(label)).has_value(); }, 20s))
            << log();
    }

    /// The invites' texts and codes, and the phones' private keys.
    std::vector<std::string> secrets;

    /// Whether the phone that paired last gets back in with the credential that it keeps, over a
    /// connection of its own. The host's account of that connection explains a refusal.
    ::testing::AssertionResult phoneReconnects(const std::string& label) {
        const auto credential = phone->credential();
        if (!credential)
            return ::testing::AssertionFailure() << "the phone keeps no credential";
        const auto identity = DeviceIdentity::loadOrGenerate(root.path(label + "-identity"));
        DeviceChannel channel = DeviceChannel::reconnect(
            identity, credential->hostIdentityPublicKey, credential->deviceId, label);
        const int connection = service->call("open_pipe");
        for (Bytes reply = service->exchange(connection);;) {
            if (!reply.empty())
                channel.receiveBytes(reply);
            while (const auto event = channel.nextEvent())
                if (holds<DeviceChannelEvent::Established>(*event))
                    return ::testing::AssertionSuccess();
            const auto frame = channel.nextOutbound();
            if (!frame)
                break;
            reply = service->exchange(connection, *frame);
        }
        return ::testing::AssertionFailure()
               << service->call("connection", {{"connection", connection}}).dump();
    }

    std::optional<DeviceChannel> phone;
    int pipe = 0;
};

TEST_F(Pairing, PairsTwoPhonesFromTheCodeOnTheScreen) {
    // The stand-in's home already holds a phone of its own, "Ada's iPhone".
    pairPhone("Grace's iPhone");
    pairPhone("Edsger's iPhone");
    EXPECT_TRUE(accessibility.find("Grace's iPhone").has_value());
    EXPECT_TRUE(accessibility.find("3 paired").has_value());
    EXPECT_EQ(logged(".qml:"), 0u) << log();
    addSpellings(secrets, {service->identityKey()});
    EXPECT_THAT(secretsIn(log(), secrets), ::testing::IsEmpty()) << log();
}

TEST_F(Pairing, RevokesAPhoneThatThenCannotReconnect) {
    pairPhone("Grace's iPhone");
    ASSERT_TRUE(phoneReconnects("Grace's iPhone"));

    // The menu opens while the service is slow to tell its status, which it does as it stood
    // before the revoke: the menu must read it once more afterwards.
    service->call("misbehave", {{"mode", "stall"}, {"request", "status"}, {"times", 1}});
    const std::size_t statusReads = requestsOfKind("status");
    reopen();
    ASSERT_TRUE(waitUntil([&] { return requestsOfKind("status") > statusReads; })) << log();

    press("Revoke Grace's iPhone · SHA256:", Match::prefix);
    ASSERT_TRUE(waitUntil([&] { return accessibility.find("Revoke this device?").has_value(); }))
        << log();
    press("Revoke");
    ASSERT_TRUE(waitUntil([&] { return logged("route_changed from=revoke to=menu") == 1; }))
        << log();
    EXPECT_FALSE(std::ranges::any_of(service->call("host")["devices"], [](const auto& kept) {
        return kept["label"] == "Grace's iPhone";
    })) << service->call("host")["devices"].dump();
    service->call("release");

    ASSERT_TRUE(waitUntil([&] { return accessibility.find("1 paired").has_value(); })) << log();
    EXPECT_FALSE(accessibility.find("Grace's iPhone").has_value());
    EXPECT_TRUE(accessibility.find("Ada's iPhone").has_value());
    EXPECT_FALSE(phoneReconnects("Grace's iPhone"));
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

/// The first launch: nothing is allowed yet, and the service doesn't run.
struct FirstLaunch : OnTheScreen {
    void SetUp() override {
        OnTheScreen::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            launchOnScreen();
    }
};

TEST_F(FirstLaunch, AllowsTheServiceAndOpensAnAccountFromTheFilledMenu) {
    ASSERT_TRUE(waitUntil([&] {
        // The host line reads as one text, after this machine's host name, whatever that is.
        return showsAll({"Set up this Mac",
                         "Step 1, Run in the background, duvidud will show in Login Items after, "
                         "current",
                         "Step 3, Pair an iPhone, after Tamlo is installed, pending"}) &&
               accessibility.find(" · 0 of 3 done").has_value();
    })) << accessibility.described();
    EXPECT_EQ(agent.status(), LoginItemStatus::notRegistered);
    service.emplace(Folders::home(), StandIn::StartedElsewhere{});
    EXPECT_FALSE(service->isServing());

    // Allowing registers the launch agent, which starts the service; the menu follows once the
    // service answers, filled with the stand-in's four logins, its phone and its hooks.
    press("Allow velmord in the background");
    ASSERT_TRUE(waitUntil([&] {
        return showsAll({"duvidud running", "Pair an iPhone", "spare, no reading yet", "1 paired",
                         "Ada's iPhone", "Hooks 1 of 3 installed needs attention"}) &&
               showsAll({"work, Max, 28% left · Resets ", "personal, Pro, 82% left · Resets ",
                         "codex, Plus, 0% left · Resets "},
                        Match::prefix);
    })) << accessibility.described()
        << log();
    EXPECT_EQ(agent.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(service->isServing());
    // The screen may change before the log's lines have come in.
    EXPECT_TRUE(waitUntil([&] {
        return loggedInOrder({"route_changed from=menu to=setup reason=launch",
                              "service_status=enabled", "route_changed from=setup to=menu"},
                             0);
    })) << log();

    // Of the stand-in's agents, only the one that runs under this login shows. The header is one
    // button, read by its name alone.
    press("work, Max, 28% left · Resets ", Match::prefix);
    ASSERT_TRUE(waitUntil([&] {
        return showsAll({"Back, work", "Show in menu bar", "keychain · cli",
                         "Agents on this Mac · 1", "Speed up the importer, Working"}) &&
               showsAll(
                   {"Session, 28 percent left, Resets ", "Week, 46 percent left, Resets ", "read "},
                   Match::prefix);
    })) << accessibility.described()
        << log();
    // The switch reads as a check box in the login's state, and hides the login when flipped.
    const auto toggle = accessibility.control("Show in menu bar", Match::whole, "check box");
    ASSERT_TRUE(toggle) << accessibility.described();
    EXPECT_TRUE(toggle->checked);
    EXPECT_FALSE(shows("Pair an iPhone"));
    click(toggle->area);
    ASSERT_TRUE(waitUntil([&] {
        const auto flipped = accessibility.control("Show in menu bar", Match::whole, "check box");
        return flipped && !flipped->checked;
    })) << accessibility.described()
        << log();

    // The menu leaves the hidden login out. Settings lists it still, and shows it again, which
    // also leaves the stored settings that the next tests start from as they were.
    press("Back, work");
    ASSERT_TRUE(waitUntil([&] { return shows("Pair an iPhone"); }))
        << accessibility.described() << log();
    EXPECT_FALSE(shows("Speed up the importer, Working"));
    EXPECT_FALSE(showsAll({"work, Max, "}, Match::prefix)) << accessibility.described();
    ASSERT_NO_FATAL_FAILURE(showInMenuBarFromSettings("work", true));
    ASSERT_TRUE(waitUntil([&] { return showsWorkLogin(); })) << accessibility.described() << log();
    EXPECT_EQ(velmor.state(), QProcess::Running);
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, InstallsAnEnginesHooksFromSettings) {
    // Of the stand-in's three profiles, Claude's first is installed.
    ASSERT_TRUE(waitUntil([&] { return shows("Hooks 1 of 3 installed needs attention"); }))
        << log();
    press("Settings");
    ASSERT_TRUE(waitUntil([&] { return shows("Codex not installed"); })) << log();
    EXPECT_TRUE(accessibility.control("Install all").has_value());

    press("Install hooks for Codex");
    ASSERT_TRUE(waitUntil([&] { return shows("Codex installed v3"); })) << log();
    const auto profiles = service->call("catalog")["hooks"]["profiles"];
    EXPECT_TRUE(std::ranges::any_of(profiles, [](const auto& profile) {
        return profile["engine"] == "HOOK_ENGINE_CODEX" &&
               profile["state"] == "HOOK_INSTALL_STATE_INSTALLED";
    })) << profiles.dump();
    EXPECT_EQ(requestsOfKind("install_hooks"), 1u);
    // One row is left to update, which its own pill does.
    EXPECT_FALSE(accessibility.control("Install all").has_value());
    EXPECT_TRUE(accessibility.control("Update hooks for Claude (.claude-work)").has_value());

    press("Back, Settings");
    EXPECT_TRUE(waitUntil([&] { return shows("Hooks 2 of 3 installed needs attention"); }))
        << log();
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, HidesALoginFromTheMenuAndShowsItAgainFromSettings) {
    ASSERT_TRUE(waitUntil([&] { return showsWorkLogin(); })) << accessibility.described() << log();
    ASSERT_NO_FATAL_FAILURE(showInMenuBarFromSettings("work", false));
    ASSERT_TRUE(waitUntil([&] { return shows("Pair an iPhone"); }))
        << accessibility.described() << log();
    EXPECT_FALSE(showsAll({"work, Max, "}, Match::prefix)) << accessibility.described();

    ASSERT_NO_FATAL_FAILURE(showInMenuBarFromSettings("work", true));
    ASSERT_TRUE(waitUntil([&] { return showsWorkLogin(); })) << accessibility.described() << log();
    EXPECT_EQ(velmor.state(), QProcess::Running);
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, ShowsTheServiceStartingAgainAfterItWasKilled) {
    const int killed = service->call("host")["pid"];
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !service->isServing(); }));

    // The menu learns of it when it opens, once the read of the dead socket has timed out, and has
    // the launch agent start the service again. Lines logged before the kill may still come in.
    const std::size_t killedAt = log().size();
    reopen();
    ASSERT_TRUE(waitUntil([&] { return accessibility.find("starting velmord…").has_value(); }))
        << accessibility.described() << log();
    ASSERT_TRUE(waitUntil([&] { return shows("Pair an iPhone"); }))
        << accessibility.described() << log();
    EXPECT_TRUE(waitUntil([&] {
        return loggedInOrder({"status_read_failed", "route_changed from=menu to=setup",
                              "route_changed from=setup to=menu"},
                             killedAt);
    })) << log();
    EXPECT_NE(service->call("host")["pid"], killed);
    EXPECT_TRUE(accessibility.find("duvidud running").has_value());
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, EndsThePairingOfAKilledServiceAndStartsTheServiceAgain) {
    press("Pair an iPhone");
    ASSERT_TRUE(waitUntil([&] { return shows("Back, Pair an iPhone"); }))
        << accessibility.described() << log();
    const int killed = service->call("host")["pid"];
    ASSERT_EQ(::kill(killed, SIGKILL), 0);

    // The screen stays, with the reason, while the launch agent starts the service again.
    ASSERT_TRUE(waitUntil([&] { return shows("Back, Pairing ended, duvidud stopped answering"); }))
        << accessibility.described() << log();
    ASSERT_TRUE(waitUntil([&] { return service->isServing(); })) << log();
    EXPECT_NE(service->call("host")["pid"], killed);
    press("Done");
    EXPECT_TRUE(waitUntil([&] {
        return shows("Pair an iPhone") && accessibility.find("duvidud running").has_value();
    })) << accessibility.described()
        << log();
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

TEST_F(OnTheMenu, SaysWhatAServiceThatAnswersWithoutAStatusSaid) {
    service->call("misbehave", {{"mode", "refuse"},
                                {"request", "status"},
                                {"code", "ERROR_CODE_INCOMPATIBLE"},
                                {"message", "this menu app is too old"}});
    reopen();
    const QString refused = "duvidud refused to report its status: this menu app is too old";
    ASSERT_TRUE(waitUntil([&] { return accessibility.find(refused).has_value(); }))
        << accessibility.described() << log();

    // One reading's text past its bound spoils the whole status, which then isn't silence.
    service->call("misbehave", {{"mode", "none"}});
    service->call("set_catalog", {{"usage_accounts",
                                   {{{"engine", "claude"},
                                     {"account_id", "a"},
                                     {"reading", {{"message", std::string(351, 'x')}}}}}}});
    reopen();
    ASSERT_TRUE(waitUntil([&] {
        return accessibility.find("duvidud answered, but its status failed Velmor's checks")
            .has_value();
    })) << accessibility.described()
        << log();
    EXPECT_FALSE(accessibility.find("isn't answering").has_value());
    // The screen may change before the log's lines have come in.
    EXPECT_TRUE(waitUntil([&] {
        return loggedInOrder(
            {"status_read_failed reason=refused", "status_read_failed reason=outcome_unknown"}, 0);
    })) << log();
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

/// The relative paths of everything below the folder but folders, sorted.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.push_back(entry.path().lexically_relative(folder).string());
    std::ranges::sort(files);
    return files;
}

TEST_F(OnTheMenu, RemovesEverythingItInstalledAndQuits) {
    // The first launch has linked the command line and registered the login item.
    ASSERT_TRUE(waitUntil([&] { return logged("launch_refresh_started") > 0; })) << log();
    const std::string home = Folders::home();
    EXPECT_THAT(filesBelow(home),
                IsSupersetOf({".config/autostart/example.velmor.mac.desktop", ".local/bin/duvidud",
                              ".local/state/velmor/stand-in.json"}));

    // Each removal of a profile's hooks is answered once the test has looked.
    service->call("misbehave", {{"mode", "stall"}, {"request", "uninstall_hooks"}});
    press("Remove Velmor from this Mac");
    ASSERT_TRUE(waitUntil([&] {
        return accessibility.find("and unpairs all 1 paired device.").has_value();
    })) << accessibility.described();
    press("Remove Velmor");
    ASSERT_TRUE(waitUntil([&] { return requestsOfKind("uninstall_hooks") == 1; })) << log();
    service->call("release");
    ASSERT_TRUE(waitUntil([&] { return requestsOfKind("uninstall_hooks") == 2; })) << log();
    const auto profiles = service->call("catalog")["hooks"]["profiles"];
    EXPECT_TRUE(std::ranges::all_of(profiles, [](const auto& profile) {
        return profile["state"] == "HOOK_INSTALL_STATE_NONE";
    })) << profiles.dump();
    const int servicePid = service->call("host")["pid"];
    service->call("release");

    ASSERT_TRUE(waitUntil([&] { return velmor.state() == QProcess::NotRunning; })) << log();
    EXPECT_EQ(velmor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmor.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return ::kill(servicePid, 0) != 0; }, 10s));
    EXPECT_EQ(agent.status(), LoginItemStatus::notRegistered);
    // Nothing is left in the home: neither link nor login item, launch agent, the service's state
    // or the application's settings.
    EXPECT_THAT(filesBelow(home), IsEmpty());
    EXPECT_EQ(logged(".qml:"), 0u) << log();
}

} // namespace
} // namespace velmor::testing
