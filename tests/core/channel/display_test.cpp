#include "ffi/display/contexts.h"

#include <gtest/gtest.h>

namespace velmor::core::ffi {
namespace {

const std::string texts = R"("pane":"p","workspace":"w","kind":"done","summary":"s","engine":"e")";
const std::string source = R"(,"pane_id":"p1","epoch":1,"engine_session_id":"s1","generation":2)";

std::string alert(const std::string& more) {
    return '{' + texts + more + '}';
}

TEST(AlertDisplay, IsReadStrictly) {
    for (const std::string& good :
         {alert("") + " \n", alert(R"(,"x":[{"a":1,"a":2}],"x":0)"), alert(R"(,"tab_id":null)"),
          alert(R"(,"tab_id":"a\u0085")"), std::string(R"(["p","w","done","s","e"])")})
        EXPECT_EQ(read_alert_display(good),
                  (NotificationDisplayContext{"p", "w", "done", "s", "e"}))
            << good;
    for (const std::string& bad :
         {std::string(), alert("") + 'x', alert("") + '\0', "\xEF\xBB\xBF" + alert(""),
          alert(R"(,"pane":"p")"), alert(R"(,"tab_id":null,"tab_id":"t")"), alert(R"(,"tab_id":1)"),
          std::string(R"(["p","w","k","s"])"), std::string(R"(["","","","","","","","","",""])")})
        EXPECT_FALSE(read_alert_display(bad)) << bad;
    EXPECT_EQ(read_alert_display(alert(source)).value().pane_id, "p1");
}

TEST(AlertDisplay, JudgesEscapesAndNumbersOnlyWhereItReadsThem) {
    const std::string skipped =
        R"(,"x":["\ud800","\udc00\ud800",1e999,-1E+999,)" + std::string(400, '9') + "]";
    EXPECT_EQ(read_alert_display(alert(skipped)),
              (NotificationDisplayContext{"p", "w", "done", "s", "e"}));
    const auto pane = read_alert_display(R"(["\ud83d\ude00\u0041","w","k","s","e"])");
    EXPECT_EQ(pane.value().pane, "\xF0\x9F\x98\x80"
                                 "A");
    for (const std::string& bad :
         {std::string(R"(["\ud800","w","k","s","e"])"),
          std::string(R"(["\ud83d\u0041","w","k","s","e"])"), alert(R"(,"tab_id":"\udc00")"),
          alert(R"(,"\ud800":0)"), alert(",\"x\":\"\xFF\""), alert(R"(,"x":"\u12")"),
          alert(R"(,"x":01)"), alert(R"(,"x":1.)"), alert(R"(,"x":-)"), alert(R"(,"x":"\q")"),
          alert(",\"x\":\"\t\"")})
        EXPECT_FALSE(read_alert_display(bad)) << bad;
}

TEST(ActivityDisplay, NeedsAnExactSourceAndASoundPlan) {
    const auto activity = read_activity_display(alert(source + R"(,"blocked_at_unix_seconds":0,
        "tasks":[{"subject":"a","status":"done"},["b",{"active":null}]],"tasks_done":7)"));
    EXPECT_EQ(activity,
              (LiveActivityDisplayContext{.display = {"p", "w", "done", "s", "e"},
                                          .pane_id = "p1",
                                          .epoch = 1,
                                          .engine_session_id = "s1",
                                          .generation = 2,
                                          .tasks = {{"a", LiveActivityTaskStatus::Done},
                                                    {"b", LiveActivityTaskStatus::Active}},
                                          .tasks_done = 7}));
    EXPECT_FALSE(read_activity_display(alert("")));
    for (const char* bad :
         {R"(,"tasks":null)", R"(,"tasks":[["a","Done"]])",
          R"(,"tasks":[["","done"],["","done"],["","done"],["","done"]])",
          R"(,"tasks":[{"subject":"a","status":"done","status":"done"}])",
          R"(,"tasks_done":4294967296)", R"(,"tasks_done":-1)", R"(,"tasks_done":1.0)",
          R"(,"tasks_done":1e999)", R"(,"epoch":18446744073709551616)"})
        EXPECT_FALSE(read_activity_display(alert(source + bad))) << bad;
}

} // namespace
} // namespace velmor::core::ffi
