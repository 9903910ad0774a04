// The example client, run as a user runs it, against the stand-in in the network sandbox.

#include "peer/StandIn.h"
#include "support/NetworkSandbox.h"
#include "support/TemporaryFolder.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

class EmbeddingExample : public ::testing::Test {
protected:
    void SetUp() override { VELMOR_SKIP_OUTSIDE_NETWORK_SANDBOX(); }

    /// Starts the client over the test's folder.
    void start(QProcess& client, QStringList arguments) {
        arguments.prepend(QString::fromStdString(folder.path("phone")));
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(VELMOR_EMBEDDING_EXAMPLE, arguments);
        ASSERT_TRUE(client.waitForStarted());
    }

    /// Starts the client with an invite and waits for its question; gives the words it shows. The
    /// host's user is left to confirm.
    std::string startPairing(QProcess& client) {
        const auto offer = host.call("invite");
        start(client, {QString::fromStdString(offer["qr_payload"].get<std::string>())});
        const std::string asked = awaitOutput(client, "[y/N] ");
        const std::string_view intro = "The words are: ";
        const auto from = asked.find(intro);
        const auto to = asked.find('\n', from);
        if (from == std::string::npos || to == std::string::npos)
            return asked;
        return asked.substr(from + intro.size(), to - from - intro.size());
    }

    /// The host's words, which its user confirms.
    std::string confirmOnTheHost() {
        const auto offer = host.call("offer");
        std::string words;
        for (const auto& word : offer["sas_words"])
            words += (words.empty() ? "" : " ") + word.get<std::string>();
        host.call("confirm_pairing", {{"confirmed", true}});
        return words;
    }

    std::size_t deviceCount() { return host.call("host")["devices"].size(); }

    /// Pairs the test's folder from an invite that the host's user confirms by itself; gives the
    /// invite.
    std::string pairFromAnInvite() {
        const auto invite = host.call("invite", {{"auto_confirm", true}})["qr_payload"];
        QProcess client;
        start(client, {QString::fromStdString(invite.get<std::string>())});
        awaitOutput(client, "[y/N] ");
        client.write("y\n");
        const std::string output = awaitOutput(client, "workspaces\n");
        end(client);
        EXPECT_TRUE(output.contains("Paired with")) << output;
        return invite.get<std::string>();
    }

    struct Run {
        int status = -1;
        std::string output;
        std::string errors;
    };

    /// Runs the client with these arguments until it ends by itself, within a bound.
    Run runToTheEnd(QStringList arguments) {
        QProcess client;
        client.start(VELMOR_EMBEDDING_EXAMPLE, arguments);
        client.closeWriteChannel();
        Run run;
        if (!client.waitForFinished(30'000)) {
            end(client);
            ADD_FAILURE() << "the client did not end by itself: "
                          << arguments.join(' ').toStdString();
        }
        run.status = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        run.output = client.readAllStandardOutput().toStdString();
        run.errors = client.readAllStandardError().toStdString();
        return run;
    }

    /// Waits until the client has printed `text`; gives all it printed.
    static std::string awaitOutput(QProcess& client, std::string_view text) {
        std::string output;
        (void)waitUntil([&] {
            output += client.readAllStandardOutput().toStdString();
            return output.contains(text) || client.state() == QProcess::NotRunning;
        });
        return output;
    }

    static void end(QProcess& client) {
        client.kill();
        client.waitForFinished();
    }

    StandIn host;
    TemporaryFolder folder;
};

TEST_F(EmbeddingExample, PairsFromTheInviteAndPrintsTheWorkspacesThenConnectsAgainFromTheStore) {
    const std::string workspaces = "studio: 2 workspaces\n  harbor  " + host.home() +
                                   "/code/harbor\n  almanac  " + host.home() + "/code/almanac\n";
    const std::size_t devicesBefore = deviceCount();
    {
        QProcess client;
        const std::string shown = startPairing(client);
        EXPECT_EQ(shown, confirmOnTheHost());
        client.write("y\n");
        const auto output = awaitOutput(client, workspaces);
        end(client);
        EXPECT_TRUE(
            output.contains("Paired with " + host.call("host")["fingerprint"].get<std::string>()))
            << output;
        EXPECT_TRUE(output.contains("studio: connected via LAN\n" + workspaces)) << output;
    }
    EXPECT_EQ(deviceCount(), devicesBefore + 1);

    QProcess client;
    start(client, {});
    const auto output = awaitOutput(client, workspaces);
    end(client);
    EXPECT_TRUE(output.contains("studio: connected via LAN\n" + workspaces)) << output;
    EXPECT_FALSE(output.contains("words")) << output;
}

TEST_F(EmbeddingExample, StoresNothingWhenTheUserSaysTheWordsDiffer) {
    const std::size_t devicesBefore = deviceCount();
    QProcess client;
    const std::string shown = startPairing(client);
    EXPECT_EQ(shown, confirmOnTheHost());
    client.write("n\n");
    ASSERT_TRUE(client.waitForFinished());
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 1);
    EXPECT_FALSE(client.readAllStandardOutput().contains("Paired"));
    EXPECT_EQ(deviceCount(), devicesBefore);

    QProcess again;
    start(again, {});
    ASSERT_TRUE(again.waitForFinished());
    EXPECT_EQ(again.exitCode(), 1);
}

TEST_F(EmbeddingExample, EndsEachRunThatCanNotSucceedWithALineThatSaysWhy) {
    const std::string invite = pairFromAnInvite();
    const QString phone = QString::fromStdString(folder.path("phone"));
    struct Case {
        QStringList arguments;
        int status;
        std::string line;
    };
    const std::vector<Case> cases{
        {{phone, "--chat", "pane-1", "first", "--chat", "pane-2", "second"},
         2,
         "--chat is given twice"},
        {{phone, "--signaling", "notaurl"}, 2, "--signaling needs an https URL, not \"notaurl\""},
        {{phone, "--signaling", "http://signal.velmor.example"}, 2, "needs an https URL"},
        {{phone, "--chat", "pane-9", "nobody"}, 1, "studio: no pane pane-9\n"},
        {{phone, "--chat", "pane-4", "a terminal"}, 1, "studio: the pane pane-4 holds no agent"},
        {{QString::fromStdString(folder.path("other")), QString::fromStdString(invite)},
         1,
         "the host turned the invite down; it may have been used already"},
    };
    for (const Case& given : cases) {
        const Run run = runToTheEnd(given.arguments);
        EXPECT_EQ(run.status, given.status) << given.line;
        EXPECT_TRUE(run.errors.contains(given.line)) << run.errors;
        if (given.status == 2) {
            EXPECT_TRUE(run.errors.contains("usage: velmor_embedding")) << run.errors;
        }
    }

    // With no host to reach, the link reports it unreachable once its search has run its 8 s.
    host.stop();
    for (const QStringList& arguments :
         {QStringList{phone, "--chat", "pane-1", "Hello"}, QStringList{phone}}) {
        const Run run = runToTheEnd(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.errors.contains("studio: the host can't be reached\n")) << run.errors;
    }
}

// The outcome of the message, each as the host brings it about: refused, cut off before the host's
// answer, and answered after the host restarted while the pane's first read was held.
TEST_F(EmbeddingExample, EndsWithItsMessagesOutcomeAndReadsThePaneAgainAfterTheHostRestarts) {
    pairFromAnInvite();
    const QString phone = QString::fromStdString(folder.path("phone"));
    struct Case {
        std::string mode;
        std::string line;
    };
    for (const Case& given :
         {Case{"refuse", "pane-1: the host refused the message\n"},
          Case{"drop", "pane-1: the session was lost before the host confirmed it, so whether the "
                       "message reached the agent is unknown\n"}}) {
        host.call("mishandle", {{"mode", given.mode}, {"request", "chat_send"}, {"times", 1}});
        const Run run = runToTheEnd({phone, "--chat", "pane-1", "Hello"});
        EXPECT_EQ(run.status, 1) << given.mode;
        EXPECT_TRUE(run.errors.contains(given.line)) << run.errors;
    }

    const auto reads = [this] { return host.call("phone_frames", {{"kind", "chat_subscribe"}}); };
    const std::size_t readsBefore = reads().size();
    host.call("mishandle", {{"mode", "ignore"}, {"request", "chat_subscribe"}, {"times", 1}});
    QProcess client;
    client.start(VELMOR_EMBEDDING_EXAMPLE, {phone, "--chat", "pane-1", "after the restart"});
    client.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return reads().size() > readsBefore; }));
    host.kill();
    host.start();
    if (!client.waitForFinished(30'000)) {
        end(client);
        FAIL() << "the client did not end by itself after the host restarted";
    }
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_TRUE(client.readAllStandardOutput().contains("pane-1: On it: after the restart\n"));
}

} // namespace
} // namespace velmor::testing
