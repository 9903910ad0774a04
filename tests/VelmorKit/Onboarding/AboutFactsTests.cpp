#include "VelmorKit/Onboarding/AboutFacts.h"

#include <gtest/gtest.h>

#include <utility>

namespace velmor {
namespace {

TEST(AboutFacts, LinesJoinVersionAndBuildAsGiven) {
    struct Case {
        const char* version;
        const char* build;
        const char* versionLine;
        const char* buildLine;
    };
    const Case cases[]{
        {"1.4.0", "212", "Velmor 1.4.0 (212)", "1.4.0 (212)"},
        {"", "", "Velmor  ()", " ()"},
        {" 2.0 ", "(x)", "Velmor  2.0  ((x))", " 2.0  ((x))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AboutFacts::versionLine(c.version, c.build), c.versionLine);
        EXPECT_EQ(AboutFacts::buildLine(c.version, c.build), c.buildLine);
    }
}

TEST(AboutFacts, LinksArePrivacyThenTermsOnTheProductSite) {
    const auto& links = AboutFacts::links();
    ASSERT_EQ(links.size(), 2U);
    EXPECT_EQ(links[0].title, "Privacy policy");
    EXPECT_EQ(links[0].identifier, "about.privacy");
    EXPECT_EQ(links[1].title, "Terms");
    EXPECT_EQ(links[1].identifier, "about.terms");
    for (const auto& [link, path] :
         {std::pair{links[0], "/privacy"}, std::pair{links[1], "/terms"}}) {
        EXPECT_TRUE(link.url.isValid());
        EXPECT_EQ(link.url.scheme(), "https");
        EXPECT_EQ(link.url.host(), VELMOR_WEB_DOMAIN);
        EXPECT_EQ(link.url.path(), path);
    }
    EXPECT_EQ(&AboutFacts::links(), &links);
    EXPECT_NE(links[0], links[1]);
    EXPECT_EQ(links[0], (AboutLink{"Privacy policy", links[0].url, "about.privacy"}));
}

} // namespace
} // namespace velmor
