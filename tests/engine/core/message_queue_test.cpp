// The engine message queue: posting into the double buffer, folding,
// dispatching to the engine consumers and the windows, and the "UM_%d"
// notifications.
#include "base/message_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/system_log.h"
#include "base/window_context.h"
#include "engine/song/song_fixture.h"
#include "foundation/notification_center.h"
#include "foundation/notification_queue.h"
#include "foundation/run_loop.h"
#include "song/song_memory.h"

namespace pdx::testing {
namespace {

struct Seen {
  std::uint32_t code;
  std::uintptr_t w8;
  std::uintptr_t w16;
  std::uintptr_t w20;
};

std::vector<Seen> Live(const UMessageBuffer& buffer) {
  std::vector<Seen> out;
  ForEachUMessage(buffer, [&](const UMESSAGE& m) {
    out.push_back({m.code, m.Word(8), m.size > 16 ? m.Word(16) : 0, m.size > 20 ? m.Word(20) : 0});
  });
  return out;
}

std::vector<std::uint32_t> Codes(const std::vector<Seen>& seen) {
  std::vector<std::uint32_t> out;
  for (const Seen& s : seen) out.push_back(s.code);
  return out;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    // Notifications of earlier tests are delivered and forgotten.
    foundation::RunLoop::Main().RunUntilIdle();
  }
  void TearDown() override { ResetEngineState(); }

  UMessageQueueState& q() { return UMessageQueue(); }
  std::vector<Seen> Pending() { return Live(*q().UMsgWriteBuffer); }
};

TEST_F(MessageQueueTest, RecordsArePackedWithTheirEndMark) {
  CSong* song = reinterpret_cast<CSong*>(0x1234);
  UMESSAGE* a = PostUMessage4(258, 7, song, -4);
  UMESSAGE* b = PostUMessage7(300, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(q().UMsgUsed, 20 + 32);
  EXPECT_EQ(a->size, 20);
  EXPECT_EQ(a->zero, 0);
  EXPECT_EQ(a->Pointer<CSong>(12), song);
  EXPECT_EQ(a->Int(16), -4) << "small negative words read back as themselves";
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(b->Next()->code, kUMsgEnd);
  EXPECT_EQ(b->Int(28), 6);

  // The stored image: big-endian 32-bit words of the stored size.
  const std::vector<std::uint8_t> bytes = a->StoredBytes();
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(base::LoadBE32(bytes.data()), 258u);
  EXPECT_EQ(base::LoadBES16(bytes.data() + 4), 20);
  EXPECT_EQ(base::LoadBE32(bytes.data() + 8), 7u);
  EXPECT_EQ(base::LoadBE32(bytes.data() + 12), 0x1234u);
  EXPECT_EQ(base::LoadBES32(bytes.data() + 16), -4);
}

TEST_F(MessageQueueTest, AFullBufferIsEmptiedAndLogged) {
  base::SystemLogCapture log;
  UMESSAGE* first = AppendUMessage(300, 400, 1, 0);
  AppendUMessage(301, 400, 2, 0);
  EXPECT_EQ(q().UMsgUsed, 800);
  EXPECT_EQ(UMessagesNearlyFull(), 0) << "800 is not above the mark";
  AppendUMessage(302, 20, 3, 0);
  EXPECT_EQ(UMessagesNearlyFull(), 1);
  // 820 + 400 = 1220 > 1199: refused, everything pending is lost.
  UMESSAGE* refused = AppendUMessage(303, 400, 4, 0);
  EXPECT_EQ(q().UMsgUsed, 0);
  EXPECT_EQ(first->code, kUMsgEnd) << "the buffer starts with its end mark";
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(log.Count("UMESSAGE buffer full! Should never happen. Generate fewer messages."), 1);
  EXPECT_EQ(log.Count("refused message 303 of 400 bytes; the full buffer lost 3 message(s): "
                      "300, 301, 302"),
            1);
  // The caller's writes into the refused record are harmless.
  refused->SetWord(396, 99);
  EXPECT_EQ(first->code, kUMsgEnd);
  // Exactly 1199 bytes would still fit; the queue works on afterwards.
  AppendUMessage(304, 1196, 0, 0);
  EXPECT_EQ(q().UMsgUsed, 1196);
  EXPECT_EQ(Codes(Pending()), std::vector<std::uint32_t>{304});
}

// One folding case: records posted (code, word 8, word 16, word 20) and
// the live records after folding.
struct FoldCase {
  const char* name;
  std::vector<Seen> posted;
  std::vector<Seen> live;
};

TEST_F(MessageQueueTest, FoldingRules) {
  const std::vector<FoldCase> cases = {
      {"258 with equal words folds", {{258, 1, 2, 3}, {258, 1, 2, 3}}, {{258, 1, 2, 3}}},
      {"258 with another target stays",
       {{258, 1, 2, 3}, {258, 9, 2, 3}},
       {{258, 1, 2, 3}, {258, 9, 2, 3}}},
      {"258 with another word 20 stays",
       {{258, 1, 2, 3}, {258, 1, 2, 4}},
       {{258, 1, 2, 3}, {258, 1, 2, 4}}},
      {"522 then 521 become one 521", {{522, 1, 5, 0}, {521, 2, 5, 0}}, {{521, 1, 5, 0}}},
      {"522 with another word 16 stays 522",
       {{521, 1, 5, 0}, {522, 1, 6, 0}},
       {{521, 1, 5, 0}, {522, 1, 6, 0}}},
      {"293 ORs word 20",
       {{293, 1, 0, 0x01}, {293, 2, 0, 0x10}, {293, 3, 7, 0x100}},
       {{293, 1, 0, 0x111}}},
      {"a targetless 298 widens the kept one", {{298, 5, 1, 0}, {298, 0, 2, 0}}, {{298, 0, 1, 0}}},
      {"269 compares word 16",
       {{269, 1, 4, 0}, {269, 2, 4, 0}, {269, 3, 5, 0}},
       {{269, 1, 4, 0}, {269, 3, 5, 0}}},
      {"other codes are untouched",
       {{300, 1, 1, 1}, {300, 1, 1, 1}},
       {{300, 1, 1, 1}, {300, 1, 1, 1}}},
      {"one record changes nothing", {{522, 1, 5, 0}}, {{522, 1, 5, 0}}},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngineState();
    for (const Seen& s : c.posted) PostUMessage5(s.code, s.w8, 0, s.w16, s.w20);
    CoalesceUMessages();
    std::vector<Seen> live = Pending();
    ASSERT_EQ(live.size(), c.live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
      EXPECT_EQ(live[i].code, c.live[i].code) << i;
      EXPECT_EQ(live[i].w8, c.live[i].w8) << i;
      EXPECT_EQ(live[i].w16, c.live[i].w16) << i;
      EXPECT_EQ(live[i].w20, c.live[i].w20) << i;
    }
  }
}

TEST_F(MessageQueueTest, DispatchSwapsAndRunsTheConsumersInOrder) {
  std::vector<std::string> calls;
  std::vector<std::uint32_t> seen_by_host;
  EngineHooks& h = Engine().Hooks;
  h.ResetFirstEventCache = [&] { calls.push_back("cache 1"); };
  h.RecordingMessageConsumer = [&] { calls.push_back("recording"); };
  h.ProjectMessageConsumer = [&] { calls.push_back("project"); };
  h.HostMessageConsumer = [&] {
    calls.push_back("host");
    seen_by_host = Codes(Live(*q().UMsgReadBuffer));
  };
  h.ResetSecondEventCache = [&] { calls.push_back("cache 2"); };
  h.ClearSelectionNotify = [&] { calls.push_back("selection byte"); };
  h.SelectionFollowUp = [&] { calls.push_back("follow-up"); };

  PostUMessage4(258, 1, 0, 2);
  PostUMessage4(258, 1, 0, 2);
  PostUMessage4(300, 0, 0, 0);
  // Without a current engine window processing is a plain dispatch (and
  // a dispatch does not fold).
  ProcessUMessages();
  EXPECT_EQ(calls, (std::vector<std::string>{"cache 1", "recording", "project", "host", "cache 2",
                                             "selection byte", "follow-up"}));
  EXPECT_EQ(seen_by_host, (std::vector<std::uint32_t>{258, 258, 300}));
  EXPECT_EQ(q().UMsgUsed, 0);
  EXPECT_TRUE(Live(*q().UMsgReadBuffer).empty()) << "the read buffer is emptied";
  EXPECT_TRUE(Pending().empty());
}

TEST_F(MessageQueueTest, MessagesPostedDuringDispatchAreDroppedWithALogLine) {
  base::SystemLogCapture log;
  Engine().Hooks.ProjectMessageConsumer = [] { PostUMessage4(310, 0, 0, 0); };
  PostUMessage4(300, 0, 0, 0);
  DispatchUMessages();
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(q().UMsgUsed, 0) << "later posts are not hidden behind a cleared first word";
  EXPECT_EQ(log.Count("UMESSAGE: messages posted during their dispatch were dropped 1 "
                      "message(s): 310"),
            1);
  Engine().Hooks.ProjectMessageConsumer = nullptr;
  PostUMessage4(311, 0, 0, 0);
  EXPECT_EQ(Codes(Pending()), std::vector<std::uint32_t>{311});

  // A first record of code 181 keeps everything posted during the dispatch.
  log.Clear();
  Engine().Hooks.ProjectMessageConsumer = [] {
    PostUMessage4(181, 0, 0, 0);
    PostUMessage4(312, 0, 0, 0);
  };
  DispatchUMessages();
  EXPECT_EQ(Codes(Pending()), (std::vector<std::uint32_t>{181, 312}));
  EXPECT_FALSE(log.Contains("dropped"));
}

TEST_F(MessageQueueTest, EachPostIsMirroredAsANotificationWhenIdle) {
  std::vector<std::vector<std::uint8_t>> received;
  auto& center = foundation::NotificationCenter::Default();
  foundation::ScopedObserver observer(
      center, center.AddObserver("UM_258", nullptr, [&](const foundation::Notification& n) {
        received.push_back(*static_cast<const foundation::Data*>(n.object));
      }));
  PostUMessage5(258, 1, 0, 2, 3);
  PostUMessage5(0x10000 | 258, 4, 0, 5, 6);  // the name is the low 16 bits
  PostUMessage4(259, 0, 0, 0);
  AppendUMessage(258, 20, 0, 0);  // appending alone does not notify
  EXPECT_TRUE(received.empty()) << "delivered when the main loop is idle, not at once";
  foundation::RunLoop::Main().RunUntilIdle();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].size(), 24u);
  EXPECT_EQ(base::LoadBE32(received[0].data() + 20), 3u);
  EXPECT_EQ(base::LoadBE32(received[1].data()), 0x10000u | 258);
  EXPECT_EQ(UMNotificationName(258), "UM_258");
  EXPECT_EQ(&UMNotificationName(258), &UMNotificationName(258)) << "made once";
}

TEST_F(MessageQueueTest, TheQueueTearsDownASongsMessagesInBothBuffers) {
  CSong* song = reinterpret_cast<CSong*>(0x1000);
  CSong* other = reinterpret_cast<CSong*>(0x2000);
  PostUMessage4(300, 0, song, 0);
  DispatchUMessages();  // the record now sits in the read buffer
  // Refill the read buffer by hand: a consumer might still be reading it.
  UMESSAGE* in_read = q().UMsgReadBuffer->First();
  in_read->code = 300;
  PostUMessage4(301, 0, song, 0);
  PostUMessage4(302, 0, other, 0);
  PostUMessage4(175, 0, 0, song);  // the song in word 16 is not its key
  RetireSongMessages(song);
  EXPECT_EQ(Codes(Pending()), (std::vector<std::uint32_t>{302, 175}));
  EXPECT_EQ(in_read->code, kUMsgDead);
}

// A window layer with one node and hooks that record what happens.
class MessageWindowTest : public MessageQueueTest {
 protected:
  void SetUp() override {
    MessageQueueTest::SetUp();
    window_.kind = 0x80;
    CurrentWindowContext().currentNodeList = &window_;
    Engine().Hooks.RunWindowMessagePass = [this] {
      passes_.push_back(Codes(Live(*q().UMsgReadBuffer)));
      CurrentWindowContext().boxX = 777;  // a pass leaves traces in the context
    };
  }
  WindowNode window_;
  std::vector<std::vector<std::uint32_t>> passes_;
};

TEST_F(MessageWindowTest, ProcessingIsHeldOffAndNotReentered) {
  std::vector<std::string> calls;
  Engine().Hooks.SequencerDisplayTick = [&] { calls.push_back("tick"); };
  Engine().Hooks.HostMessageConsumer = [&] {
    calls.push_back("host");
    ProcessUMessages();  // re-entry only ticks
  };
  PostUMessage4(300, 0, 0, 0);

  q().UMsgSkip = 2;
  CurrentWindowContext().currentField = &window_;
  EngineWindows().HoverResult.currentField = &window_;
  ProcessUMessages();
  EXPECT_EQ(q().UMsgSkip, 1);
  EXPECT_EQ(EngineWindows().HoverResult.currentField, nullptr);
  EXPECT_TRUE(calls.empty());
  q().UMsgSkip = 0;

  Engine().ModalHoldCount = 1;
  ProcessUMessages();
  EXPECT_TRUE(calls.empty()) << "a modal section holds processing off";
  EXPECT_EQ(Codes(Pending()), std::vector<std::uint32_t>{300});
  Engine().ModalHoldCount = 0;

  const WindowContext before = CurrentWindowContext();
  q().EnginePhase = 1;
  ProcessUMessages();
  EXPECT_EQ(calls, (std::vector<std::string>{"tick", "host", "tick"}));
  EXPECT_EQ(q().UMsgDepth, 0);
  EXPECT_EQ(q().EnginePhase, 1);
  EXPECT_EQ(EngineWindows().CurrentFieldIndex, -1);
  EXPECT_EQ(CurrentWindowContext().currentField, before.currentField) << "context restored";
  EXPECT_TRUE(Pending().empty());
}

TEST_F(MessageWindowTest, TrackingDeliversToWindowsInBatchesAboveTheMark) {
  q().TrackingMode = 1;
  bool dispatched = false;
  Engine().Hooks.HostMessageConsumer = [&] { dispatched = true; };
  for (int i = 0; i < 10; ++i) PostUMessage7(300 + i, 0, 0, 0, 0, 0, 0);  // 320 bytes
  ProcessUMessages();
  ASSERT_EQ(passes_.size(), 1u);
  EXPECT_TRUE(passes_[0].empty()) << "a small batch waits in the write buffer";
  EXPECT_EQ(Pending().size(), 10u);
  EXPECT_EQ(CurrentWindowContext().boxX, 0) << "the window context is put back";

  for (int i = 0; i < 16; ++i) PostUMessage7(400 + i, 0, 0, 0, 0, 0, 0);  // 832 bytes
  ProcessUMessages();
  ASSERT_EQ(passes_.size(), 2u);
  EXPECT_EQ(passes_[1].size(), 26u) << "above 800 bytes the windows see the batch";
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(Live(*q().UMsgReadBuffer).empty());
  EXPECT_FALSE(dispatched) << "the engine consumers wait until tracking ends";

  q().TrackingMode = 0;
  PostUMessage4(500, 0, 0, 0);
  ProcessUMessages();
  EXPECT_TRUE(dispatched);
}

TEST_F(MessageWindowTest, FlushProcessesUntilTheButtonIsReleased) {
  int processed = 0;
  Engine().Hooks.SequencerDisplayTick = [&] { ++processed; };
  int pumps = 0;
  Engine().Hooks.ModalEventPump = [&](std::int32_t mode) {
    EXPECT_EQ(mode, 1);
    return ++pumps == 3 ? 1 : 0;
  };
  FlushUMessages();
  EXPECT_EQ(processed, 0) << "only while the mouse is tracked";
  q().EnginePhase = 1;
  FlushUMessages();
  EXPECT_EQ(processed, 3);
}

class MessagePointerTest : public SongFixture {};

TEST_F(MessagePointerTest, ProcessingKeepsTheWindowsSongPointers) {
  WindowNode window;
  window.kind = 0x80;
  WindowContext& c = CurrentWindowContext();
  c.currentNodeList = &window;
  std::uint8_t* used = song().UsedEnd();
  std::uint8_t* object = used - 32;
  std::uint8_t* outside = reinterpret_cast<std::uint8_t*>(&window);
  c.currentObject = object;
  c.currentValue = outside;
  // A consumer moves song memory: 64 bytes go in below both pointers.
  Engine().Hooks.HostMessageConsumer = [&] { ASSERT_EQ(SongMemInsert(object, 64), 0); };
  ProcessUMessagesKeepingPointers();
  EXPECT_EQ(CurrentWindowContext().currentObject, object + 64);
  EXPECT_EQ(CurrentWindowContext().currentValue, outside) << "pointers outside the song stay";
}

TEST_F(MessageQueueTest, TheUsedSizeCanBeKeptAroundAScope) {
  PostUMessage4(300, 0, 0, 0);
  {
    UMsgUsedKeeper keep;
    PostUMessage4(301, 0, 0, 0);
    PostUMessage4(302, 0, 0, 0);
  }
  EXPECT_EQ(q().UMsgUsed, 20);
  EXPECT_EQ(Codes(Pending()), std::vector<std::uint32_t>{300});
  PostUMessage4(303, 0, 0, 0);
  EXPECT_EQ(Codes(Pending()), (std::vector<std::uint32_t>{300, 303}));
  DiscardUMessages();
  EXPECT_TRUE(Pending().empty());
}

}  // namespace
}  // namespace pdx::testing
