#include <gtest/gtest.h>

#include <vector>

#include "base/engine_hooks.h"
#include "base/message_queue.h"
#include "env_fixture.h"
#include "environment/message_posting.h"

namespace pdx::testing {
namespace {

class MessagePosting : public EnvFixture {
 protected:
  struct Posted {
    std::uint32_t code;
    std::intptr_t target;
    std::int32_t value;
    std::intptr_t further1;
    std::int16_t sub_code;
    bool operator==(const Posted&) const = default;
  };
  std::vector<Posted> Pending() {
    std::vector<Posted> out;
    ForEachUMessage(*UMessageQueue().UMsgWriteBuffer, [&](const UMESSAGE& m) {
      out.push_back({m.code, static_cast<std::intptr_t>(m.Word(kUMsgTarget)), m.Int(kUMsgValue),
                     static_cast<std::intptr_t>(m.Word(kUMsgFurther1)), UMsgSubCode(m)});
    });
    return out;
  }
  int window_record_ = 0;
  EnvWindowView window_;
};

TEST_F(MessagePosting, APendingEqualMessageIsNotPostedAgain) {
  UMESSAGE* first = PostUMessage(300, 0, 7, 2, 1, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size, 32);
  EXPECT_EQ(UMsgSubCode(*first), 2);
  EXPECT_EQ(first->Pointer<CSong>(kUMsgSong), song_.get());
  // Only the song field may differ: a second song finds the first record.
  auto other = CSong::Allocate(kTestSongSize);
  {
    CurrentSongScope scope(other.get());
    EXPECT_EQ(PostUMessage(300, 0, 7, 2, 1, 0, 0), first);
  }
  // Any other field makes a new message.
  EXPECT_NE(PostUMessage(300, 0, 7, 3, 1, 0, 0), first);
  EXPECT_NE(PostUMessage(300, 0, 8, 2, 1, 0, 0), first);
  EXPECT_EQ(Pending().size(), 3u);
  // Without a current song nothing is posted.
  CurrentSongScope none(nullptr);
  EXPECT_EQ(PostUMessage(301, 0, 0, 0, 0, 0, 0), nullptr);
}

TEST_F(MessagePosting, SongChangesDuringMouseTrackingBecomePreliminary) {
  UMessageQueue().TrackingMode = 1;
  PostUMessage(259, 0, 1, 0, 0, 0, 0);
  PostUMessage(259, 0, 2, 0, 0, 0, 0);
  PostUMessage(259, 0, 3, 0, 0, 0, 0);
  std::vector<std::pair<std::uint32_t, std::int32_t>> codes;
  for (const Posted& p : Pending()) codes.emplace_back(p.code, p.value);
  EXPECT_EQ(codes, (std::vector<std::pair<std::uint32_t, std::int32_t>>{
                       {0x503, 1}, {0x903, 1}, {0x503, 2}, {0x903, 2}, {0x503, 3}}));
  EXPECT_EQ(Env().DeferredSlot.value, 3);
  // The same values as the slot: another preliminary record.
  PostUMessage(259, 0, 3, 0, 0, 0, 0);
  EXPECT_EQ(Pending().back().code, 0x503u);
  EXPECT_EQ(Pending().size(), 6u);
  // Transport messages pass straight through; the flush closes the run.
  PostUMessage(129, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Pending().back().code, 129u);
  FlushDeferredUMessage();
  EXPECT_EQ(Pending().back().code, 0x903u);
  EXPECT_EQ(Pending().back().value, 3);
  EXPECT_FALSE(Env().DeferredSlot.used);
}

TEST_F(MessagePosting, WindowWrappersTakeTargetAndValueFromTheWindow) {
  // No current window: target 0 and "no sequence".
  PostWindowCmdRecord(272);
  EXPECT_EQ(Pending().back(), (Posted{272, 0, -4, 0, 0}));
  PostWindowValueMessage(259, 12);
  EXPECT_EQ(Pending().back().further1, -1);
  PostWindowValueMessage(257, 12);
  EXPECT_EQ(Pending().back().further1, 0);

  window_.record = &window_record_;
  window_.kind = 28738;
  window_.displayed_sequence = 40;
  Env().CurrentWindow = &window_;
  const auto target = reinterpret_cast<std::intptr_t>(&window_record_);
  PostWindowCmdRecord(280);
  EXPECT_EQ(Pending().back(), (Posted{280, target, 40, 0, 0}));
  EXPECT_EQ(Env().Last280Value, 40);
  PostWindowCmdRecord(266);
  EXPECT_EQ(Pending().back().value, 0);  // an ordinary window: 0
  window_.shows_folder = true;
  PostWindowCmdRecord(299);
  EXPECT_EQ(Pending().back().value, -4);  // a folder in an arrange-type window
  window_.kind = kEnvironmentWindowKind;
  window_.layer = 5;
  PostWindowCmdRecord(0x400 | 266);
  EXPECT_EQ(Pending().back().value, 5);  // the environment window: its layer
  // The flat names of the engine reach the same posting.
  PostWindowCmd(518);
  EXPECT_EQ(Pending().back(), (Posted{518, target, 5, 0, 0}));
  Env().CurrentWindow = nullptr;
}

TEST_F(MessagePosting, PendingObjectEdits) {
  const std::int32_t inst = Make(kEnvInstrument);
  SetPendingObjectEdit(inst, 3);
  CommitPendingObjectEdit(1);
  EXPECT_EQ(Env().PendingObjectRef, inst);  // no event list: still pending
  EXPECT_TRUE(Pending().empty());
  Obj(inst)->SetU8(env_offset::kFlags, Obj(inst)->Flags() | kEnvFlagDefinitionList);
  int sorted = 0;
  Env().SortObjectEvents = [&](std::uint8_t*, std::int32_t state) {
    ++sorted;
    return state + 1;
  };
  CommitPendingObjectEdit(1);
  EXPECT_EQ(Env().PendingObjectRef, -1);
  EXPECT_EQ(Env().PendingObjectKind, 0);
  EXPECT_EQ(sorted, 1);
  EXPECT_TRUE(Env().ObjectDisplayChanged);
  ASSERT_EQ(Pending().size(), 1u);
  EXPECT_EQ(Pending()[0].code, 513u);
  EXPECT_EQ(Pending()[0].value, inst);
}

}  // namespace
}  // namespace pdx::testing
