#include "VelmorKit/Onboarding/Router.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

struct HostRoute {
    int id;
    bool operator==(const HostRoute&) const = default;
};

} // namespace
} // namespace velmor

template <>
struct std::hash<velmor::HostRoute> {
    std::size_t operator()(const velmor::HostRoute& route) const {
        return std::hash<int>{}(route.id);
    }
};

namespace velmor {
namespace {

class RouterTest : public ::testing::Test {
protected:
    Router router;
    int notifications = 0;
    QPropertyNotifier notifier = router.onPathChanged([this] { ++notifications; });

    template <typename T>
    void push(T value) {
        router.editPath([&](NavigationPath& routes) { routes.emplace_back(std::move(value)); });
    }
};

TEST_F(RouterTest, GoBackRemovesOnlyTheTopScreen) {
    router.goBack();
    EXPECT_TRUE(router.path().empty());
    EXPECT_EQ(notifications, 0);

    push(HostRoute{1});
    push(std::string("settings"));
    push(HostRoute{3});
    EXPECT_EQ(notifications, 3);
    router.goBack();
    EXPECT_EQ(notifications, 4);
    EXPECT_EQ(router.path(), (NavigationPath{Route(HostRoute{1}), Route(std::string("settings"))}));
}

TEST_F(RouterTest, ResetAndEqualAssignmentsNotifyOnlyOnChange) {
    router.reset();
    EXPECT_EQ(notifications, 0);

    router.setPath(NavigationPath{Route(HostRoute{1}), Route(HostRoute{2})});
    EXPECT_EQ(notifications, 1);
    router.setPath(NavigationPath{Route(HostRoute{1}), Route(HostRoute{2})});
    EXPECT_EQ(notifications, 1);

    router.reset();
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(router.path().empty());
    router.reset();
    EXPECT_EQ(notifications, 2);
}

TEST_F(RouterTest, AnEditInPlaceNotifiesEvenWhenNothingChanged) {
    router.editPath([](NavigationPath&) {});
    EXPECT_EQ(notifications, 1);
}

TEST_F(RouterTest, BoundViewsFollowThePath) {
    QProperty<std::size_t> depth;
    depth.setBinding([this] { return router.path().size(); });
    push(HostRoute{1});
    push(HostRoute{2});
    EXPECT_EQ(depth.value(), 2U);
    router.goBack();
    EXPECT_EQ(depth.value(), 1U);
    router.reset();
    EXPECT_EQ(depth.value(), 0U);
}

TEST(Route, EqualOnlyForEqualValuesOfOneType) {
    const Route host(HostRoute{7});
    EXPECT_EQ(host, Route(HostRoute{7}));
    EXPECT_NE(host, Route(HostRoute{8}));
    EXPECT_NE(Route(7), Route(7L));
    EXPECT_NE(Route(7), host);
    EXPECT_EQ(Route(std::string("a")), Route(std::string("a")));
    EXPECT_EQ(std::hash<Route>{}(host), std::hash<Route>{}(Route(HostRoute{7})));
    ASSERT_NE(host.as<HostRoute>(), nullptr);
    EXPECT_EQ(host.as<HostRoute>()->id, 7);
    EXPECT_EQ(host.as<int>(), nullptr);
}

TEST(Router, ModalMotionFollowsReduceMotion) {
    EXPECT_EQ(Router::modalMotionPath(true), ModalMotionPath::crossfade);
    EXPECT_EQ(Router::modalMotionPath(false), ModalMotionPath::compactSpring);
}

} // namespace
} // namespace velmor
