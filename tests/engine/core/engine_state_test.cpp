// Start-up creation of the engine state: the state and every registered
// part are made by the start or a reset, never lazily by whichever thread
// uses them first; a use before start-up is a clear failure in debug
// builds and a logged line otherwise.
#include <gtest/gtest.h>

#include <string>

#include "base/system_log.h"
#include "base/engine_state.h"

namespace pdx::testing {
namespace {

int g_made = 0;
bool g_state_existed = false;

void MakeTestPart() {
  ++g_made;
  g_state_existed = EngineStateMade();
  // A part's accessor finding its part missing during the start is silent.
  CheckEngineStatePartUse("test part");
}

[[maybe_unused]] const bool kTestPart = RegisterEngineStatePart(&MakeTestPart);

class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineState(); }
  void TearDown() override { ResetEngineState(); }
};

TEST_F(EngineStateTest, StartAndResetMakeEveryRegisteredPart) {
  EXPECT_TRUE(RegisterEngineStatePart(&MakeTestPart));  // once only
  base::SystemLogCapture log;
  g_made = 0;
  g_state_existed = false;
  ResetEngineState();
  EXPECT_EQ(g_made, 1);
  EXPECT_TRUE(g_state_existed);

  // A start with a state in place keeps it.
  EngineState* before = &Engine();
  StartEngineState();
  EXPECT_EQ(&Engine(), before);
  EXPECT_EQ(g_made, 2);

  DiscardEngineState();
  EXPECT_FALSE(EngineStateMade());
  StartEngineState();
  EXPECT_TRUE(EngineStateMade());
  EXPECT_EQ(g_made, 3);
  EXPECT_FALSE(log.Contains(kEngineStateUsedBeforeStartLog));
}

TEST_F(EngineStateTest, RegistrationIsBounded) {
  EXPECT_FALSE(RegisterEngineStatePart(nullptr));
}

#ifdef NDEBUG
// Other builds log the use and make the state on the spot.
TEST_F(EngineStateTest, UseBeforeStartIsLogged) {
  base::SystemLogCapture log;
  DiscardEngineState();
  Engine().SystemScript = 0;
  EXPECT_TRUE(EngineStateMade());
  EXPECT_EQ(log.Count(std::string(kEngineStateUsedBeforeStartLog) + "engine state"), 1);
  CheckEngineStatePartUse("test part");
  EXPECT_EQ(log.Count(std::string(kEngineStateUsedBeforeStartLog) + "test part"), 1);
}
#else
// Debug builds fail at the use, naming it.
TEST_F(EngineStateTest, UseBeforeStartFailsInDebugBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        DiscardEngineState();
        Engine();
      },
      "Engine state used before start-up: engine state");
  EXPECT_DEATH(CheckEngineStatePartUse("test part"),
               "Engine state used before start-up: test part");
}
#endif

}  // namespace
}  // namespace pdx::testing
