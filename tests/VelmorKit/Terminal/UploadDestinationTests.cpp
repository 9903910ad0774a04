#include "VelmorKit/Terminal/UploadDestination.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace velmor {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

TEST(VelmorInbox, PathKeepsOneTrailingSeparator) {
    const Texts cases{
        {"", ""},
        {"/", ""},
        {"//", ""},
        {"/Users/me/.velmor/inbox", "/Users/me/.velmor/inbox/"},
        {"/Users/me/.velmor/inbox///", "/Users/me/.velmor/inbox/"},
        {"inbox", "inbox/"},
        {"/a", "/a/"},
    };
    for (const auto& [root, expected] : cases)
        EXPECT_EQ(VelmorInbox::path(root), expected) << root;
}

TEST(VelmorInbox, HomeStripsTheInboxFolder) {
    const Texts cases{
        {"/Users/me/.velmor/inbox", "/Users/me"},
        {"/Users/me/.velmor/inbox/", "/Users/me"},
        {"/Users/me/inbox", ""},
        {"/Users/me/x.velmor/inbox", ""},
        {"/.velmor/inbox", ""},
        {"", ""},
        {"/", ""},
    };
    for (const auto& [root, expected] : cases)
        EXPECT_EQ(VelmorInbox::home(root), expected) << root;
    EXPECT_EQ("/Users/me/" + std::string(VelmorInbox::directory), "/Users/me/.velmor/inbox");
}

TEST(VelmorInbox, SizeNamesBytesAndPromotesOnTheShownValue) {
    constexpr std::int64_t kib = 1024;
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {std::numeric_limits<std::int64_t>::min(), "0 bytes"},
        {-5, "0 bytes"},
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"},
        {1536, "1.5 KB"},
        {kib * kib - 1, "1.0 MB"},
        {kib * kib, "1.0 MB"},
        {kib * kib * kib, "1.0 GB"},
        {kib * kib * kib * kib, "1.0 TB"},
        {std::int64_t{1} << 60, "1048576.0 TB"},
        {std::numeric_limits<std::int64_t>::max(), "8388608.0 TB"},
    };
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(VelmorInbox::size(count), expected) << count;
}

} // namespace
} // namespace velmor
