#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Common/HostPictureCache.h"
#include "VelmorPlatform/Digest.h"
#include "VelmorPlatform/Files.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unordered_set>

namespace velmor::testing {
namespace {

using Names = std::vector<std::string>;

TEST(HostConnectionStatus, HasARouteOnlyWhileThereIsAConnection) {
    const HostConnectionStatus lost(HostPresence::unreachable, HostConnectionRoute::relay);
    EXPECT_EQ(lost, HostConnectionStatus(HostPresence::unreachable, std::nullopt));
    EXPECT_EQ(lost.title(), "Disconnected");

    const HostConnectionStatus trying(HostPresence::connecting, HostConnectionRoute::relay);
    EXPECT_EQ(trying.title(), "Trying Relay");
    EXPECT_EQ(trying.spokenState(), "connecting via Relay");

    const std::unordered_set<HostConnectionStatus> seen{
        lost, trying, HostConnectionStatus(HostPresence::unreachable, std::nullopt)};
    EXPECT_EQ(seen.size(), 2u);
}

TEST(HostPictureCache, RefusesAnOversizedOrMismatchingPictureAndKeepsTheOldOne) {
    const TemporaryFolder folder;
    HostPictureCache cache(folder.path("new"));
    const Bytes largest(HostPictureCache::maxImageBytes, 1);
    const Bytes oversized(largest.size() + 1, 1);

    EXPECT_TRUE(cache.store(largest, sha256(largest), "a"));
    EXPECT_FALSE(cache.store(oversized, sha256(oversized), "a"));
    EXPECT_FALSE(cache.store(Bytes{2}, sha256(largest), "a"));
    EXPECT_EQ(cache.cachedImageHash("a"), sha256(largest));
    cache.delete_("a");
    EXPECT_EQ(cache.picture("a"), std::nullopt);
}

TEST(HostPictureCache, KeepsItsFilesForTheOwnerAloneInTheUsersDataFolderByDefault) {
    const TemporaryHome home;
    HostPictureCache cache;
    const Bytes png{1};
    ASSERT_TRUE(cache.store(png, sha256(png), "a"));
    EXPECT_EQ(home.files(), Names{".local/share/Velmor/host-a.png"});
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(home.path(".local/share/Velmor/host-a.png").c_str(), &file), 0);
    ASSERT_EQ(::stat(home.path(".local/share/Velmor").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(HostPictureCache, NamesStayInTheFolderAndPruningTouchesOnlyPictures) {
    const TemporaryFolder folder;
    HostPictureCache cache(folder.path());
    const Bytes png{1};
    ASSERT_TRUE(cache.store(png, sha256(png), "../A-1: é"));
    ASSERT_TRUE(cache.store(png, sha256(png), "b"));
    ASSERT_TRUE(Files::writeAtomically(folder.path("host-c.PNG"), ""));

    cache.pruneAllExcept({"A-1é"});
    EXPECT_EQ(folder.files(), (Names{"host-A-1é.png", "host-c.PNG"}));
}

} // namespace
} // namespace velmor::testing
