#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/FileUserDefaults.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <sys/stat.h>

namespace velmor::testing {
namespace {

using Names = std::vector<std::string>;

TEST(Files, WritesAreOwnerOnlyAndLeaveNoTemporaryFile) {
    const TemporaryFolder folder;
    const std::string path = folder.path("a/b/file");
    ASSERT_TRUE(Files::createAtomically(path, "first"));
    ASSERT_TRUE(Files::writeAtomically(path, "second"));
    const auto again = Files::createAtomically(path, "third");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), std::errc::file_exists);
    EXPECT_FALSE(Files::writeAtomically(folder.path("a/b"), "over a folder"));

    EXPECT_EQ(Files::read(path, SIZE_MAX).value(), "second");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(folder.files(), Names{"a/b/file"});
}

TEST(Files, ReadsOnlyAPlainFileWithinItsBoundAndNeverWaits) {
    const TemporaryFolder folder;
    ASSERT_TRUE(Files::writeAtomically(folder.path("file"), "12345"));
    ASSERT_EQ(::mkfifo(folder.path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(Files::read(folder.path("file"), 5).value(), "12345");
    const std::pair<std::string, std::size_t> damaged[] = {
        {"file", 4}, {"pipe", 5}, {"", 5}, {"/dev/zero", SIZE_MAX}};
    for (const auto& [name, bound] : damaged) {
        const std::string path = name.starts_with('/') ? name : folder.path(name);
        EXPECT_EQ(Files::read(path, bound).error(), Files::damaged) << path;
    }
    EXPECT_EQ(Files::read(folder.path("missing"), 5).error(), std::errc::no_such_file_or_directory);
}

TEST(FileUserDefaults, ValuesKeepTheirTypesAcrossLaunchesUntilCleared) {
    const TemporaryHome home;
    {
        FileUserDefaults defaults("domain");
        defaults.set("flag", true);
        defaults.set("list", Names{"a", "b"});
    }
    FileUserDefaults defaults("domain");
    EXPECT_EQ(defaults.boolean("flag"), true);
    EXPECT_EQ(defaults.string("flag"), std::nullopt);
    EXPECT_EQ(defaults.strings("list"), (Names{"a", "b"}));
    defaults.removeAll();
    EXPECT_EQ(home.files(), Names{});
}

TEST(FileUserDefaults, KeepsWhatAnotherVersionStoredThroughItsOwnWrites) {
    const TemporaryHome home;
    const nlohmann::json others = {{"count", 3},        {"big", 18446744073709551615u},
                                   {"ratio", 0.1},      {"window", {{"x", 1}, {"shown", true}}},
                                   {"mixed", {"a", 1}}, {"none", nullptr},
                                   {"taken", 7}};
    nlohmann::json stored = others;
    stored["flag"] = true;
    // A key that this version removes goes, whatever the other version stored in it.
    stored["dismissed"] = 2;
    ASSERT_TRUE(Files::writeAtomically(home.path(".config/domain.json"), stored.dump()));

    FileUserDefaults defaults("domain");
    defaults.set("flag", false);
    defaults.set("taken", "mine");
    defaults.remove("taken");
    defaults.remove("dismissed");
    nlohmann::json expected = others;
    expected.erase("taken");
    expected["flag"] = false;
    EXPECT_EQ(nlohmann::json::parse(Files::read(defaults.path(), SIZE_MAX).value()), expected);

    defaults.removeAll();
    EXPECT_EQ(home.files(), Names{});
}

TEST(FileUserDefaults, AnUnreadableFileIsLoggedAndSurvived) {
    const TemporaryHome home;
    const LogCapture log;
    ASSERT_TRUE(Files::writeAtomically(home.path(".config/domain.json"), "{\"flag\": tr"));
    FileUserDefaults("domain").set("flag", false);
    EXPECT_EQ(log.count("defaults_read_failed"), 1u);
    EXPECT_EQ(FileUserDefaults("domain").boolean("flag"), false);
}

} // namespace
} // namespace velmor::testing
