#include "WriterFaults.h"

#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorKit/Common/PairedHostnameProjection.h"
#include "VelmorKit/Link/Identity/IdentityKeychain.h"
#include "VelmorKit/Link/LinkDiag.h"
#include "VelmorKit/Mac/Service/MacCLILink.h"
#include "VelmorKit/Pairing/DevicePairingIdentity.h"
#include "VelmorKit/Pairing/PairedHostFileStore.h"
#include "VelmorKit/Push/NotificationDisplayKeyStore.h"
#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Files.h"
#include "VelmorPlatform/Linux/AutostartLoginItem.h"
#include "VelmorPlatform/Linux/FileUserDefaults.h"
#include "VelmorPlatform/Linux/LaunchAgent/LaunchJob.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

namespace velmor::testing {
namespace {

namespace fs = std::filesystem;

enum class Version { old, new_ };

std::string_view nameOf(Version version) {
    return version == Version::old ? "old" : "new";
}

/// One kind of file that the product stores: how it writes one of two versions, and what its
/// reader makes of the folder afterwards. A store that only ever creates its file writes nothing
/// for the old version.
struct StoredFile {
    std::string_view name;
    /// Whether the write reported success.
    std::function<bool(const std::string& folder, Version)> write;
    std::function<std::string(const std::string& folder)> read;
    /// Writes its file through a sibling that it renames or links: the data reaches the disk
    /// before the new name does, and the new name before the write succeeds.
    bool replacedWhole = true;
    /// Needs room on the disk for a write. A symbolic link fits in its folder's entry, and a log
    /// drops the lines that don't fit.
    bool needsSpace = true;
    /// What the reader finds after a write that failed, when it isn't the old version.
    std::optional<std::string> afterFailure;
};

std::string describe(const SystemError& error) {
    return fmt::format("error {} {}", error.domain, error.code);
}

PairedHost host(Version version) {
    return {.hostIdentityPublicKey = Bytes(33, 2),
            .hostFingerprint = "fingerprint",
            .deviceId = Bytes(16, 9),
            .verifiedHostname = fmt::format("{} host", nameOf(version))};
}

PairedHostFileStore pairedHosts(const std::string& folder) {
    return PairedHostFileStore(folder, PairedHostnameProjection(std::nullopt));
}

/// A picture of some kilobytes, so that writing it takes more than one call.
Bytes picture(Version version) {
    return Bytes(20'000, version == Version::old ? 1 : 2);
}

/// The stores whose folder comes from the environment are pointed at the test's own.
void useFolder(const char* variable, const std::string& folder) {
    ::setenv(variable, folder.c_str(), /*replace=*/1);
}

constexpr std::string_view logLine = "a line of the diagnostics log with some length to it";

const std::vector<StoredFile>& storedFiles() {
    static const std::vector<StoredFile> files{
        {
            .name = "paired hosts",
            .write =
                [](const std::string& folder, Version version) {
                    return pairedHosts(folder).save({host(version)}).has_value();
                },
            .read =
                [](const std::string& folder) {
                    const auto hosts = pairedHosts(folder).load();
                    if (!hosts)
                        return describe(hosts.error());
                    return hosts->empty() ? std::string("none") : hosts->front().verifiedHostname;
                },
        },
        {
            .name = "first-run marker",
            .write =
                [](const std::string& folder, Version version) {
                    return version == Version::old ||
                           pairedHosts(folder)
                               .setMarker(PairedHostMarker::firstPaneAttached)
                               .has_value();
                },
            .read =
                [](const std::string& folder) {
                    const auto set =
                        pairedHosts(folder).hasMarker(PairedHostMarker::firstPaneAttached);
                    return set ? std::string(*set ? "set" : "unset") : describe(set.error());
                },
        },
        {
            .name = "host picture",
            .write =
                [](const std::string& folder, Version version) {
                    const Bytes png = picture(version);
                    return HostPictureCache(folder).store(png, sha256(png), "host");
                },
            .read =
                [](const std::string& folder) {
                    const auto png = HostPictureCache(folder).picture("host");
                    if (!png)
                        return std::string("none");
                    return png == picture(Version::old)    ? std::string("old")
                           : png == picture(Version::new_) ? std::string("new")
                                                           : fmt::format("{} bytes", png->size());
                },
            // The cache forgets a picture that the host no longer shows.
            .afterFailure = "none",
        },
        {
            .name = "hostname projection",
            .write =
                [](const std::string& folder, Version version) {
                    return PairedHostnameProjection(folder).republish({host(version)}).has_value();
                },
            .read =
                [](const std::string& folder) {
                    const auto pairing = PairedHostnameProjection(folder).pairing("fingerprint");
                    if (const auto* paired =
                            std::get_if<PairedHostnameProjection::Paired>(&pairing))
                        return paired->verifiedHostname.value_or("paired without a name");
                    return std::string(holds<PairedHostnameProjection::NotPaired>(pairing)
                                           ? "not paired"
                                           : "unknown");
                },
        },
        {
            .name = "notification display key",
            .write =
                [](const std::string& folder, Version version) {
                    return version == Version::old ||
                           NotificationDisplayKeyStore(folder).loadOrCreateKeypair().has_value();
                },
            .read =
                [](const std::string& folder) {
                    const auto key = NotificationDisplayKeyStore(folder).loadPrivateKey();
                    if (!key)
                        return describe(key.error());
                    return std::string(*key ? "a key" : "none");
                },
        },
        {
            .name = "software keychain key",
            .write =
                [](const std::string& folder, Version version) {
                    return version == Version::old ||
                           SoftwareKeychain(folder).create(bytesOf("tag")).has_value();
                },
            .read =
                [](const std::string& folder) {
                    const auto key = SoftwareKeychain(folder).find(bytesOf("tag"));
                    if (!key)
                        return fmt::format("status {}", key.error());
                    return std::string(*key ? "a key" : "none");
                },
        },
        {
            .name = "software keychain password",
            .write =
                [](const std::string& folder, Version version) {
                    return version == Version::old ||
                           SoftwareKeychain(folder)
                               .add("service", "account", bytesOf("password"))
                               .has_value();
                },
            .read =
                [](const std::string& folder) {
                    const auto password = SoftwareKeychain(folder).read("service", "account");
                    return password ? std::string(textOf(*password))
                                    : fmt::format("status {}", password.error());
                },
        },
        {
            .name = "device identity",
            .write =
                [](const std::string& folder, Version version) {
                    try {
                        return version == Version::old ||
                               DevicePairingIdentity::loadOrCreate(folder).has_value();
                    } catch (const std::exception&) {
                        return false;
                    }
                },
            // Loading makes what is missing, and refuses a damaged identity; it loads a copy, so
            // that reading changes nothing.
            .read =
                [](const std::string& folder) {
                    const auto has = [&](std::string_view name) {
                        return Files::exists(Files::join(folder, name));
                    };
                    if (!has(DevicePairingIdentity::identityFileName) &&
                        !has(DevicePairingIdentity::deviceIdFileName))
                        return std::string("none");
                    const TemporaryFolder copy;
                    for (const auto name : {DevicePairingIdentity::identityFileName,
                                            DevicePairingIdentity::deviceIdFileName}) {
                        const std::string path = Files::join(folder, name);
                        // A pipe stays the one that the test may need to open.
                        if (fs::is_fifo(path))
                            fs::create_symlink(path, copy.path(name));
                        else if (has(name))
                            fs::copy(path, copy.path(name));
                    }
                    try {
                        const auto loaded = DevicePairingIdentity::loadOrCreate(copy.path());
                        return loaded ? std::string("loads") : describe(loaded.error());
                    } catch (const std::exception& refusal) {
                        return fmt::format("refused: {}", refusal.what());
                    }
                },
        },
        {
            .name = "settings",
            .write =
                [](const std::string& folder, Version version) {
                    useFolder("XDG_CONFIG_HOME", folder);
                    const LogCapture log;
                    FileUserDefaults("example.velmor.test")
                        .set("key", std::string(nameOf(version)));
                    return !log.contains("defaults_write_failed");
                },
            .read =
                [](const std::string& folder) {
                    useFolder("XDG_CONFIG_HOME", folder);
                    const LogCapture log;
                    const auto value = FileUserDefaults("example.velmor.test").string("key");
                    return log.contains("defaults_read_failed") ? std::string("unreadable")
                                                                : value.value_or("none");
                },
        },
        {
            .name = "launch agent record",
            .write =
                [](const std::string& folder, Version version) {
                    useFolder("XDG_STATE_HOME", folder);
                    return LaunchJob("example.velmor.test")
                        .load("/bin/true", {std::string(nameOf(version))})
                        .has_value();
                },
            .read =
                [](const std::string& folder) {
                    useFolder("XDG_STATE_HOME", folder);
                    const auto record = LaunchJob("example.velmor.test").record();
                    return record ? fmt::format("{} {}", record->program, record->arguments)
                                  : std::string("none");
                },
        },
        {
            .name = "autostart entry",
            .write =
                [](const std::string& folder, Version version) {
                    useFolder("XDG_CONFIG_HOME", folder);
                    return AutostartLoginItem("example.velmor.test", std::string(nameOf(version)),
                                              "/opt/velmor")
                        .register_()
                        .has_value();
                },
            .read =
                [](const std::string& folder) {
                    useFolder("XDG_CONFIG_HOME", folder);
                    const auto status =
                        AutostartLoginItem("example.velmor.test", "", "/opt/velmor").status();
                    const auto entry = Files::read(
                        Files::join(folder, "autostart/example.velmor.test.desktop"), 4096);
                    return fmt::format("{} {}", int(status), entry.value_or("none"));
                },
        },
        {
            .name = "command-line link",
            .write =
                [](const std::string& folder, Version version) {
                    const MacCLILink link(
                        folder, fmt::format("/{}.app/Contents/MacOS/duvidud", nameOf(version)));
                    return !holds<MacCLILinkOutcome::LeftUntouched>(link.repair());
                },
            .read =
                [](const std::string& folder) {
                    for (const Version version : {Version::old, Version::new_}) {
                        const MacCLILink link(
                            folder, fmt::format("/{}.app/Contents/MacOS/duvidud", nameOf(version)));
                        if (link.targetsExecutable())
                            return std::string(nameOf(version));
                    }
                    return std::string("none");
                },
            .replacedWhole = false,
            .needsSpace = false,
        },
        {
            .name = "diagnostics log",
            .write =
                [](const std::string& folder, Version version) {
                    LinkDiagFile file(Files::join(folder, "diagnostics.log"));
                    for (int line = 0; line < (version == Version::old ? 3 : 200); ++line)
                        file.append(logLine);
                    return true;
                },
            // A log is never replaced as a whole: what matters is that it holds whole lines.
            .read =
                [](const std::string& folder) {
                    const auto log = Files::read(Files::join(folder, "diagnostics.log"), SIZE_MAX);
                    if (!log)
                        return std::string("whole lines");
                    std::string_view rest = *log;
                    while (!rest.empty()) {
                        const std::size_t end = rest.find('\n');
                        if (end == rest.npos || !rest.substr(0, end).ends_with(logLine))
                            return fmt::format("a torn line: {}", rest.substr(0, end));
                        rest.remove_prefix(end + 1);
                    }
                    return std::string("whole lines");
                },
            .replacedWhole = false,
            .needsSpace = false,
        },
    };
    return files;
}

void PrintTo(const StoredFile& file, std::ostream* stream) {
    *stream << file.name;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder));
    std::ranges::sort(names);
    return names;
}

void empty(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

class StoredFileTest : public ::testing::TestWithParam<StoredFile> {
protected:
    /// Skips a test that traces the writer where tracing isn't allowed, except under CI.
    void needTracing() {
        if (isTracingAllowed())
            return;
        constexpr std::string_view why = "tracing a child process is not allowed here";
        if (std::getenv("CI"))
            FAIL() << why;
        GTEST_SKIP() << why;
    }

    /// What the reader finds after each version has been written whole.
    std::pair<std::string, std::string> versions() {
        empty(folder.path());
        EXPECT_TRUE(file.write(folder.path(), Version::old));
        const std::string old = file.read(folder.path());
        EXPECT_TRUE(file.write(folder.path(), Version::new_));
        const std::string written = file.read(folder.path());
        empty(folder.path());
        return {old, written};
    }

    const StoredFile& file = GetParam();
    TemporaryFolder folder;
};

/// How many kills each file gets. The first land on each system call in turn, and the rest on one
/// that the seed picks.
constexpr int rounds = 300;
constexpr unsigned seed = 10;

TEST_P(StoredFileTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewContent) {
    needTracing();
    if (IsSkipped() || HasFailure())
        return;
    const auto [old, written] = versions();
    ASSERT_TRUE(file.write(folder.path(), Version::old));
    const TracedRun whole = runKilledAt(INT_MAX, [&] { file.write(folder.path(), Version::new_); });
    ASSERT_TRUE(whole.finished);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, whole.steps);
    for (int round = 0; round < rounds; ++round) {
        empty(folder.path());
        ASSERT_TRUE(file.write(folder.path(), Version::old));
        const int step = round < whole.steps ? round : moment(random);
        runKilledAt(step, [&] { file.write(folder.path(), Version::new_); });
        const std::string found = file.read(folder.path());
        ASSERT_TRUE(found == old || found == written)
            << "killed at step " << step << " of " << whole.steps << ", found: " << found;
        if (found != old)
            continue;
        // Whatever a killed writer left behind doesn't stand in the way of the next one.
        ASSERT_TRUE(file.write(folder.path(), Version::new_)) << "after a kill at step " << step;
        ASSERT_EQ(file.read(folder.path()), written) << "after a kill at step " << step;
    }
}

/// The files that are replaced as a whole.
class ReplacedFileTest : public StoredFileTest {};

TEST_P(ReplacedFileTest, AWriteReachesTheDiskBeforeItIsNamedAndItsNameBeforeItSucceeds) {
    needTracing();
    if (IsSkipped() || HasFailure())
        return;
    ASSERT_TRUE(file.write(folder.path(), Version::old));
    const TracedRun run = runKilledAt(INT_MAX, [&] { file.write(folder.path(), Version::new_); });
    ASSERT_TRUE(run.finished);
    const auto& events = run.events;
    ASSERT_NE(std::ranges::find(events, "publish"), events.end()) << fmt::format("{}", events);
    for (auto event = events.begin(); event != events.end(); ++event) {
        if (*event != "publish")
            continue;
        EXPECT_NE(std::find(events.begin(), event, "fsync file"), event)
            << "named before its data was synced: " << fmt::format("{}", events);
        EXPECT_NE(std::find(event, events.end(), "fsync folder"), events.end())
            << "its folder was not synced after naming: " << fmt::format("{}", events);
    }
}

TEST_P(StoredFileTest, AFullDiskFailsTheWriteAndKeepsTheOldContentWhole) {
    const auto [old, written] = versions();
    const std::string disk = folder.path("disk");
    ASSERT_TRUE(Files::createFolders(disk));
    const auto seen = nlohmann::json::parse(onFullDisk(disk, [&](const auto& makeFull) {
        const bool wroteOld = file.write(disk, Version::old);
        makeFull(true);
        const std::vector<std::string> before = namesIn(disk);
        const bool wroteNew = file.write(disk, Version::new_);
        const std::vector<std::string> after = namesIn(disk);
        makeFull(false);
        return nlohmann::json{{"wroteOld", wroteOld},
                              {"wroteNew", wroteNew},
                              {"found", file.read(disk)},
                              {"before", before},
                              {"after", after}}
            .dump();
    }));
    ASSERT_TRUE(seen["wroteOld"].get<bool>());
    const auto found = seen["found"].get<std::string>();
    if (seen["wroteNew"].get<bool>()) {
        EXPECT_FALSE(file.needsSpace) << "a write to a full disk was reported as done";
        EXPECT_EQ(found, written);
    } else {
        EXPECT_EQ(found, file.afterFailure.value_or(old));
    }
    // The disk may have lost the old version, but it holds nothing half written.
    const std::vector<std::string> after = seen["after"];
    std::vector<std::string> before = seen["before"];
    std::erase_if(before, [&](const std::string& name) {
        return std::ranges::find(after, name) == after.end();
    });
    EXPECT_EQ(after, before) << "left behind: " << seen["after"].dump();
}

TEST_P(StoredFileTest, WhatItMakesUnderAnOpenUmaskIsTheOwnersAlone) {
    const mode_t former = ::umask(0);
    const bool wrote = file.write(folder.path("made/below"), Version::new_);
    ::umask(former);
    EXPECT_TRUE(wrote);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            continue;
        EXPECT_EQ(fmt::format("{:o}", int(status.permissions())),
                  fs::is_directory(status) ? "700" : "600")
            << entry.path().lexically_relative(folder.path());
    }
}

/// The regular files below the folder.
std::vector<std::string> plainFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (fs::is_regular_file(entry.symlink_status()))
            found.push_back(entry.path());
    }
    return found;
}

TEST_P(ReplacedFileTest, APipeInPlaceOfItsFileIsReadAtOnceAsALongDamagedFileIs) {
    ASSERT_TRUE(file.write(folder.path(), Version::new_));
    const std::vector<std::string> written = plainFilesIn(folder.path());
    ASSERT_FALSE(written.empty());
    for (const std::string& path : written)
        ASSERT_TRUE(Files::writeAtomically(path, std::string(2 << 20, 'x')));
    const std::string damaged = file.read(folder.path());

    for (const std::string& path : written) {
        ASSERT_TRUE(Files::remove(path));
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    std::future<std::string> reading =
        std::async(std::launch::async, [&] { return file.read(folder.path()); });
    // A reader that waits for a writer of a pipe goes on once one comes and goes.
    constexpr auto patience = 20s;
    const bool finished = reading.wait_for(patience) == std::future_status::ready;
    while (reading.wait_for(0s) != std::future_status::ready) {
        for (const std::string& path : written)
            FileDescriptor(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(finished) << "the read waited for a writer of the pipe";
    EXPECT_EQ(reading.get(), damaged);
}

std::string testName(const ::testing::TestParamInfo<StoredFile>& info) {
    std::string name(info.param.name);
    std::ranges::replace(name, ' ', '_');
    std::erase(name, '-');
    return name;
}

INSTANTIATE_TEST_SUITE_P(, StoredFileTest, ::testing::ValuesIn(storedFiles()), testName);

std::vector<StoredFile> replacedFiles() {
    std::vector<StoredFile> replaced;
    std::ranges::copy_if(storedFiles(), std::back_inserter(replaced), &StoredFile::replacedWhole);
    return replaced;
}

INSTANTIATE_TEST_SUITE_P(, ReplacedFileTest, ::testing::ValuesIn(replacedFiles()), testName);

} // namespace
} // namespace velmor::testing
