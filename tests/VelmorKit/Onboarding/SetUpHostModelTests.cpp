#include "VelmorKit/Onboarding/SetUpHostModel.h"

#include "VelmorPlatform/Identifiers.h"

#include <gtest/gtest.h>

namespace velmor {
namespace {

using Platform = SetUpHostModel::Platform;

TEST(SetUpHostModel, PlatformsAreBuiltFromTheirIdsAlone) {
    EXPECT_EQ(setUpHostPlatform("mac"), Platform::mac);
    EXPECT_EQ(setUpHostPlatform("linux"), Platform::linuxHost);
    for (const auto* text : {"Mac", "Linux", "", "macos", " mac"})
        EXPECT_EQ(setUpHostPlatform(text), std::nullopt) << text;
    EXPECT_EQ(SetUpHostModel::allPlatforms, (std::array{Platform::mac, Platform::linuxHost}));
    EXPECT_EQ(label(Platform::mac), "Mac");
    EXPECT_EQ(label(Platform::linuxHost), "Linux");
    EXPECT_EQ(rawValue(Platform::linuxHost), "linux");
}

TEST(SetUpHostModel, SwitchingThePlatformChangesEveryPlatformText) {
    SetUpHostModel model;
    EXPECT_EQ(model.title(), "Set up your Mac");
    EXPECT_EQ(model.installCommand(), std::string(Identifiers::webDomain) + "/mac");
    EXPECT_EQ(model.installCaption(),
              "open the DMG · the Velmor app installs and runs velmord for you");
    EXPECT_EQ(model.pairCommand(), "Pair an iPhone");
    EXPECT_EQ(model.pairCaption(), "a QR and its fingerprint · valid for 2 minutes");

    model.platform = Platform::linuxHost;
    EXPECT_EQ(model.title(), "Set up your Linux host");
    EXPECT_EQ(model.installCommand(),
              "curl -fsSL https://" + std::string(Identifiers::webDomain) + "/install.sh | sh");
    EXPECT_EQ(model.installCaption(), "installs velmord · runs as you, under systemd --user");
    EXPECT_EQ(model.pairCommand(), "duvidud pair");
    EXPECT_EQ(model.pairCaption(), "prints a QR and its fingerprint · valid for 2 minutes");

    EXPECT_EQ(SetUpHostModel::caption, "install velmord then pair");
    EXPECT_EQ(SetUpHostModel::scanTitle, "Scan the code");
    EXPECT_EQ(SetUpHostModel::stepNumber, 1);
    EXPECT_EQ(SetUpHostModel::alwaysTrue(),
              (std::vector<VelmorAssurance>{
                  {"engines", "asterisk", "Your engines, your logins",
                   "claude, codex, pi run where you installed them"},
                  {"approvals", "checkmark.shield", "Nothing auto-approves",
                   "every answer is typed into your own TUI"},
                  {"hosts", "lock", "Hosts stay yours", "no push credentials, no key routing"},
              }));
}

} // namespace
} // namespace velmor
