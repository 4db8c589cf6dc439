// The song model's words hang off the engine state: a reset of the engine
// starts them fresh, and while the engine lives they stay where they are.
#include "song/song_engine_state.h"

#include <gtest/gtest.h>

#include "base/engine_state.h"

namespace pdx {
namespace {

TEST(SongEngineState, ResetOfTheEngineStartsTheSongWordsFresh) {
  ResetEngineState();
  SongEngineState& before = SongEngine();
  EXPECT_EQ(&before, &SongEngine()) << "made once per engine";
  before.RangeDeletion.DeletionMark = true;
  before.PersistHeaderStack.emplace_back();
  before.PlayCursorHead = PlayCursorEnd();

  ResetEngineState();
  const SongEngineState& after = SongEngine();
  EXPECT_FALSE(after.RangeDeletion.DeletionMark);
  EXPECT_TRUE(after.PersistHeaderStack.empty());
  EXPECT_EQ(after.PlayCursorHead, nullptr);
  EXPECT_EQ(after.PlayCursorPool, nullptr);
}

}  // namespace
}  // namespace pdx
