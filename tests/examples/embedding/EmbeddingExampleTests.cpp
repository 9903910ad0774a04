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

} // namespace
} // namespace velmor::testing
