// Gestures end to end, as the tablet's display server sends them: the
// launcher's close gesture and two-finger touches act on nothing, swipes and
// the keyboard folio's keys do what their buttons do, and a start outside
// the launcher says why nothing shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/draw/draw.h"
#include "base/device.h"
#include "e2e/harness.h"

namespace quorlin::e2e {
namespace {

using namespace std::chrono_literals;

class Gestures : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDevice("pp");
    program.emplace(TestDir(), "pp");
    ASSERT_TRUE(sim.WaitUpdate(0));
  }
  void TearDown() override {
    program->Signal(SIGTERM);
    EXPECT_EQ(program->Wait(10s), 0);
  }

  std::vector<uint8_t> shot() {
    int w = 0, h = 0;
    return sim.Shot(&w, &h);
  }
  bool redraws(std::vector<std::string> command, int ms = 10000) {
    return sim.InjectAndWait(std::move(command), ms);
  }
  static std::string n(int v) { return std::to_string(v); }

  // No pause after refresh messages: a redraw that should not happen would
  // otherwise come too late for the waits below to see it.
  Sim sim{{"--pause-ms", "0"}};
  std::optional<Program> program;
  const draw::Layout g = draw::g();
  const int arrowX = Device().Margin + g.arrowW / 2;  // the "<" of the period row
  const int rowY = g.rowY + g.rowH / 2;
  const int tabY = Device().ScreenH - g.tabH / 2;
  const int tabW = Device().ScreenW / 4;
};

TEST_F(Gestures, TheLaunchersCloseGestureAndTwoFingersActOnNothing) {
  // Dragged down from the top band, released on "<": the month stays.
  EXPECT_FALSE(redraws({"drag", n(arrowX), "20", n(arrowX), n(rowY)}, 1500));
  EXPECT_FALSE(redraws({"close-gesture", n(tabW / 2)}, 1500));
  // Two fingers on TRANSACTIONS and ACCOUNTS: neither tab opens.
  EXPECT_FALSE(redraws({"touch2", n(tabW + tabW / 2), n(tabY), n(2 * tabW + tabW / 2), n(tabY)}, 1500));
  // A finger that leaves a button before it lifts: no tap, too short for a swipe.
  EXPECT_FALSE(redraws({"drag", n(tabW + tabW / 2), n(tabY), n(tabW + tabW / 2 + 90), n(tabY - 60)}, 1500));
  // A plain tap and a pen tap still act.
  EXPECT_TRUE(redraws({"tap", n(tabW + tabW / 2), n(tabY)}));
  EXPECT_TRUE(redraws({"pen", n(tabW / 2), n(tabY)}));
}

TEST_F(Gestures, SwipesAndFolioKeysStepThePeriodAsTheArrowsDo) {
  const auto thisMonth = shot();
  const int y = g.contentY + 400;
  ASSERT_TRUE(redraws({"drag", "1300", n(y), "300", n(y)}));  // finger moves left: next
  const auto nextMonth = shot();
  EXPECT_NE(nextMonth, thisMonth);
  ASSERT_TRUE(redraws({"tap", n(arrowX), n(rowY)}));
  EXPECT_EQ(shot(), thisMonth) << "\"<\" undoes the swipe";
  ASSERT_TRUE(redraws({"pen-drag", "300", n(y), "1300", n(y)}));  // right: previous
  const auto lastMonth = shot();
  ASSERT_TRUE(redraws({"event", "48", "2", "0"}));  // the folio's right key
  EXPECT_EQ(shot(), thisMonth);
  ASSERT_TRUE(redraws({"event", "48", "0", "0"}));  // left
  EXPECT_EQ(shot(), lastMonth);
  EXPECT_FALSE(redraws({"event", "49", "0", "0"}, 1500)) << "a key's release does nothing more";
  // Home from another tab: the overview again.
  ASSERT_TRUE(redraws({"tap", n(tabW + tabW / 2), n(tabY)}));
  ASSERT_TRUE(redraws({"event", "48", "1", "0"}));
  ASSERT_TRUE(redraws({"event", "48", "2", "0"}));
  EXPECT_EQ(shot(), thisMonth);
}

TEST(GesturesStart, OutsideTheLauncherTheLogSaysWhichKeyIsUsed) {
  const std::string line = "QTFB_KEY is not set to a key, using the default key 245209899";
  for (bool launcher : {false, true}) {
    Sim sim;
    std::map<std::string, std::string> env;
    if (launcher) env["QTFB_KEY"] = "4711";
    Program p(TestDir(), "pp", env);
    ASSERT_TRUE(sim.WaitUpdate(0));
    EXPECT_EQ(sim.Stat("key"), launcher ? 4711 : 245209899);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10s), 0);
    EXPECT_EQ(p.Log().find(line) != std::string::npos, !launcher) << p.Log();
  }
}

}  // namespace
}  // namespace quorlin::e2e
