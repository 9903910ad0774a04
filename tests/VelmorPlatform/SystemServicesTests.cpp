#include "VelmorPlatform/Bundle.h"
#include "VelmorPlatform/ChildProcess.h"
#include "VelmorPlatform/Linux/AutostartLoginItem.h"
#include "VelmorPlatform/Linux/Instance/LocalSocketInstance.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchAgent.h"
#include "support/LogCapture.h"
#include "support/PropertyListFile.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>

#include <QLockFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

namespace velmor::testing {
namespace {

using ::testing::HasSubstr;

TEST(ChildProcess, DrainsBothStreamsInEitherForm) {
    const std::vector<std::string> flood{
        "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; exit 3"};
    std::optional<ChildProcess::Result> later;
    ChildProcess::start("/bin/sh", flood, [&](auto result) { later = result; });
    ASSERT_TRUE(waitUntil([&] { return later.has_value(); }));

    for (const auto& result : {*later, ChildProcess::run("/bin/sh", flood)}) {
        EXPECT_EQ(result.value().status, 3);
        EXPECT_EQ(result->errorOutput.size(), 300000u);
    }
}

TEST(ChildProcess, ReportsAMissingExecutableAndEndsAnOverlongRun) {
    std::vector<ChildProcess::Result> results;
    ChildProcess::start("/missing", {}, [&](auto result) { results.push_back(result); });
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].error().code, ENOENT);
    EXPECT_EQ(ChildProcess::run("/missing", {}).error().code, ENOENT);

    EXPECT_NE(ChildProcess::run("/bin/sleep", {"600"}, 20ms).value().status, 0);
}

TEST(Bundle, IsFoundFromItsExecutableAndLocatedBelowTheRoot) {
    const TemporaryFolder root;
    const std::string path = root.path("Applications/Velmor.app");
    Files::writeAtomically(path + "/Contents/Info.plist",
                           "<plist><dict><key>Nested</key><dict><key>CFBundleIdentifier</key>"
                           "<string>inner</string></dict><key>Flag</key><true/>"
                           "<key>CFBundleExecutable</key><string>A&amp;B</string></dict></plist>");
    Files::writeAtomically(path + "/Contents/Resources/Kit.bundle/mark.png", "");

    const Bundle bundle = Bundle::containing(path + "/Contents/MacOS/Velmor");
    EXPECT_EQ(bundle.executablePath(), path + "/Contents/MacOS/A&B");
    EXPECT_EQ(bundle.identifier(), std::nullopt);
    EXPECT_EQ(bundle.infoString("Flag"), std::nullopt);
    EXPECT_TRUE(bundle.nestedBundle("Kit").value().resourcePath("mark", "png"));
    EXPECT_FALSE(bundle.nestedBundle("Kit").value().resourcePath("other", "png"));
    EXPECT_FALSE(bundle.nestedBundle("Other"));

    ::setenv("VELMOR_ROOT", root.path().c_str(), 1);
    EXPECT_EQ(bundle.location(), "/Applications/Velmor.app");
    EXPECT_EQ(Bundle("/Applications/Velmor.app").location(), "");
    ::unsetenv("VELMOR_ROOT");
    EXPECT_EQ(bundle.location(), path);
}

TEST(Bundle, LogsOnceThatTheLibrarysResourcesAreMissing) {
    const LogCapture log;
    EXPECT_FALSE(Bundle::module());
    EXPECT_FALSE(Bundle::module());
    EXPECT_EQ(log.count("unable to find bundle named VelmorKit_VelmorKit"), 1u);
}

TEST(AutostartLoginItem, QuotesItsPathAndRespectsAHiddenEntry) {
    const TemporaryHome home;
    AutostartLoginItem item("example.app", "App", "/My $Apps/100%\nHidden=true");
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(item.register_());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const std::string entry = Files::read(item.path(), SIZE_MAX).value();
    EXPECT_THAT(entry, HasSubstr(R"(Exec="/My \\$Apps/100%%\nHidden=true")"));

    Files::writeAtomically(item.path(), entry + "Hidden = true\n");
    ASSERT_TRUE(item.register_());
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);

    EXPECT_TRUE(item.unregister());
    EXPECT_TRUE(item.unregister());
    EXPECT_TRUE(home.files().empty());
}

TEST(DetachedProcess, NeverSignalsAnotherProcessWithItsId) {
    const DetachedProcess process = DetachedProcess::start("/bin/sleep", {"sleep", "600"}).value();
    const DetachedProcess earlier{process.id, "another start time"};
    EXPECT_EQ(earlier.signal(SIGKILL).error(), std::errc::no_such_process);
    EXPECT_TRUE(earlier.stop(60s));
    EXPECT_TRUE(process.isRunning());

    EXPECT_TRUE(process.stop(60s));
    EXPECT_FALSE(process.isRunning());
}

TEST(LaunchJob, EndsItsOwnProcessThatRunsOffTheRecordAndNoOtherHomes) {
    const std::vector<std::string> sleeper{"/bin/sleep", "600"};
    const TemporaryHome elsewhere;
    const LaunchJob theirs("test.job");
    ASSERT_TRUE(theirs.load(sleeper[0], sleeper));
    const DetachedProcess their = theirs.record().value().process;
    const TemporaryHome home;
    const LaunchJob ours("test.job");
    ASSERT_TRUE(ours.load(sleeper[0], sleeper));
    const DetachedProcess lost = ours.record().value().process;
    ASSERT_TRUE(Files::remove(ours.recordPath()));

    ASSERT_TRUE(ours.load(sleeper[0], sleeper));
    EXPECT_FALSE(lost.isRunning());
    EXPECT_TRUE(ours.record().value().process.isRunning());
    EXPECT_TRUE(their.isRunning());
    EXPECT_TRUE(ours.unload());
    EXPECT_TRUE(theirs.unload());
    EXPECT_FALSE(their.isRunning());
}

TEST(LocalSocketInstance, HandsALaterCopyOverToTheOneThatRuns) {
    const TemporaryFolder folder;
    const std::string place = folder.path("app");
    {
        LocalSocketInstance running(place);
        int handovers = 0;
        running.onHandover = [&] { ++handovers; };
        ASSERT_EQ(running.claim(), SingleInstance::Claim::runs);
        // The later copy waits for the running one to answer from its event loop.
        std::future<SingleInstance::Claim> later =
            std::async(std::launch::async, [&] { return LocalSocketInstance(place).claim(); });
        EXPECT_TRUE(waitUntil(
            [&] { return handovers == 1 && later.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(later.get(), SingleInstance::Claim::runsElsewhere);
    }
    EXPECT_FALSE(Files::exists(place));
    LocalSocketInstance next(place);
    EXPECT_EQ(next.claim(), SingleInstance::Claim::runs);
}

TEST(LocalSocketInstance, DoesNotRunWhereItCannotClaimAndSaysWhy) {
    // Root may write anywhere, so the folder that can't be made lies below a plain file.
    const TemporaryFolder folder;
    ASSERT_TRUE(Files::writeAtomically(folder.path("state"), ""));
    const std::string place = folder.path("state/app");
    const LogCapture log;
    LocalSocketInstance unclaimable(place);
    EXPECT_EQ(unclaimable.claim(), SingleInstance::Claim::failed);
    EXPECT_TRUE(log.contains("instance_claim_failed folder=" + place + " error=Not a directory"));
}

TEST(LocalSocketInstance, TakesOverALockThatNamesNoProcessButNotOneThatNamesALiveOne) {
    // A copy that died while writing its lock leaves it empty or damaged, naming nobody. Each claim
    // first waits out the handover that nobody answers, so the cases wait side by side.
    const TemporaryFolder folder;
    // What a lock names when this process, which runs, holds it.
    QLockFile held(QString::fromStdString(folder.path("held.lock")));
    ASSERT_TRUE(held.tryLock());
    struct Case {
        std::string lock;
        SingleInstance::Claim claim;
    };
    const std::vector<Case> cases{
        {"", SingleInstance::Claim::runs},
        {std::string("\0\x7f\n\n", 4), SingleInstance::Claim::runs},
        {Files::read(folder.path("held.lock"), SIZE_MAX).value(),
         SingleInstance::Claim::runsElsewhere},
    };
    std::vector<std::future<SingleInstance::Claim>> claims;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const std::string place = folder.path("app" + std::to_string(index));
        ASSERT_TRUE(Files::writeAtomically(Files::join(place, "instance.lock"), cases[index].lock));
        claims.push_back(
            std::async(std::launch::async, [place] { return LocalSocketInstance(place).claim(); }));
    }
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(claims[index].get(), cases[index].claim) << "case " << index;
}

TEST(LocalSocketInstance, RunsAtOnceWhereAPipeHoldsItsLocksPlace) {
    const TemporaryFolder folder;
    const std::string place = folder.path("app");
    ASSERT_TRUE(Files::createFolders(place));
    const std::string lock = Files::join(place, "instance.lock");
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    // A reader that waits for a writer of the pipe goes on once one comes and goes.
    std::atomic<bool> claimed = false;
    std::atomic<bool> waited = false;
    std::thread writer([&] {
        while (!claimed) {
            const FileDescriptor pipe(::open(lock.c_str(), O_WRONLY | O_NONBLOCK));
            struct stat status {};
            if (pipe && ::fstat(pipe.get(), &status) == 0 && S_ISFIFO(status.st_mode))
                waited = true;
        }
    });
    LocalSocketInstance instance(place);
    const SingleInstance::Claim claim = instance.claim();
    claimed = true;
    writer.join();
    EXPECT_EQ(claim, SingleInstance::Claim::runs);
    EXPECT_FALSE(waited) << "the claim waited for a writer of the pipe";
}

TEST(LaunchAgent, IsNotRegisteredWhenItCannotStart) {
    const TemporaryHome home;
    const TemporaryFolder bundle;
    LaunchAgent agent(Bundle(bundle.path()), "agent.plist");
    EXPECT_FALSE(agent.register_());
    EXPECT_EQ(agent.status(), LoginItemStatus::notFound);

    writePropertyList(bundle.path("Contents/Library/LaunchAgents/agent.plist"),
                      {{"BundleProgram", "Contents/MacOS/missing"}});
    EXPECT_EQ(agent.register_().error().code, ENOENT);
    EXPECT_EQ(agent.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(agent.unregister());
    EXPECT_TRUE(home.files().empty());
}

} // namespace
} // namespace velmor::testing
