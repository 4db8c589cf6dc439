// The callback slots: registration, the forwarding of engine messages, the
// reports of the engine, and the slots engine threads call while the main
// thread replaces them and releases their document.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/message_queue.h"
#include "host_fixture.h"
#include "hostapi/callback_grace.h"
#include "hostapi/host_callbacks.h"
#include "realtime/performance_object.h"

namespace pdx {
namespace {

// What a slot function received: its target, selector and argument.
struct Call {
  void* target;
  const char* selector;
  const void* argument;
};
std::vector<Call>* g_calls = nullptr;

std::int32_t Record(void* target, const char* selector, const void* argument) {
  g_calls->push_back({target, selector, argument});
  return 7;
}

// The slot that received a call, by its target (each slot registered with
// the target naming it).
std::vector<int> SlotsCalled() {
  std::vector<int> out;
  for (const Call& c : *g_calls)
    out.push_back(static_cast<int>(reinterpret_cast<intptr_t>(c.target)));
  return out;
}

void* SlotTarget(int slot) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(slot));
}

class HostCallbacks : public testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    g_calls = &calls_;
    h_ = NewSongHandle();
    SetCurrentDocumentHandle(h_);
    // Every message slot that has a setter, each with its own target.
    SetMessage129Callback(h_, SlotTarget(0), "m129:", &Record);
    SetMessage135Callback(h_, SlotTarget(2), "m135:", &Record);
    SetHostCallbackSlot3(h_, SlotTarget(3), "slot3:", &Record);
    SetMidiDeviceChangedCallback(h_, SlotTarget(4), "midiDeviceChanged:", &Record);
    SetAudioDeviceAddedCallback(h_, SlotTarget(5), "audioDeviceAdded:", &Record);
    SetAudioDeviceRemovedCallback(h_, SlotTarget(6), "audioDeviceRemoved:", &Record);
    SetMessage152Callback(h_, SlotTarget(7), "m152:", &Record);
    SetMessage151Callback(h_, SlotTarget(8), "m151:", &Record);
    SetMessage278Callback(h_, SlotTarget(11), "m278:", &Record);
    SetMessage167Callback(h_, SlotTarget(12), "m167:", &Record);
    SetMessage131Callback(h_, SlotTarget(15), "m131:", &Record);
  }
  void TearDown() override {
    g_calls = nullptr;
    HostFixture::TearDown();
  }
  // Posts one record into the read buffer the forwarding walks.
  void Message(std::uint32_t code, UMsgWord song, UMsgWord word16 = 0) {
    UMessageQueueState& q = Engine().MessageQueue;
    std::uint8_t* at = q.UMsgReadBuffer->bytes.data() + read_used_;
    auto* m = reinterpret_cast<UMESSAGE*>(at);
    m->code = code;
    m->size = 20;
    m->zero = 0;
    m->SetWord(8, 0);
    m->SetWord(12, song);
    m->SetWord(16, word16);
    read_used_ += UMsgHostSize(20);
    reinterpret_cast<UMESSAGE*>(q.UMsgReadBuffer->bytes.data() + read_used_)->code = 0;
  }
  CSong* Song() { return h_->engineDocument->songMemory->get(); }

  VRDOCUMENT* h_ = nullptr;
  std::vector<Call> calls_;
  std::size_t read_used_ = 0;
};

TEST_F(HostCallbacks, EngineMessagesReachTheirSlots) {
  struct Case {
    std::uint32_t code;
    int slot;  // -1: none
  };
  const Case cases[] = {{129, 0},          {131, 15},
                        {135, 2},          {140, 4},
                        {151, 8},          {152, 7},
                        {153, 7},          {165, 6},
                        {166, 5},          {167, 12},
                        {278, 11},         {0x400 | 140, 4},
                        {0x800 | 140, -1}, {292, -1} /* slot 1 has no setter: empty */,
                        {181, -1},         {999, -1}};
  for (const Case& c : cases) {
    calls_.clear();
    read_used_ = 0;
    Message(c.code, Song());
    ForwardEngineMessages();
    if (c.slot < 0) {
      EXPECT_TRUE(calls_.empty()) << c.code;
    } else {
      EXPECT_EQ(SlotsCalled(), std::vector<int>{c.slot}) << c.code;
    }
  }
}

TEST_F(HostCallbacks, ForwardingSkipsOtherSongsAndStopsAtTheEnd) {
  auto& report = EngineTransportReport();
  report.halves = {0x1234, 0x5678, 0x0000, 0x0002};
  report.byte = 9;
  // The argument is read inside the call.
  static std::uint32_t seen[2];
  static std::uint8_t seen_byte;
  SetMessage129Callback(h_, SlotTarget(0), "m129:", [](void*, const char*, const void* a) {
    const auto* w = static_cast<const std::uint32_t*>(a);
    seen[0] = w[0];
    seen[1] = w[1];
    return 0;
  });
  SetMessage131Callback(h_, SlotTarget(15), "m131:", [](void*, const char*, const void* a) {
    seen_byte = *static_cast<const std::uint8_t*>(a);
    return 0;
  });
  Message(129, Song());
  Message(131, Song());
  Message(140, reinterpret_cast<CSong*>(0x1000));  // another song
  Message(151, Song());
  Message(0, Song());  // the end
  Message(166, Song());
  ForwardEngineMessages();
  EXPECT_EQ(seen[0], 0x12345678u);
  EXPECT_EQ(seen[1], 2u);
  EXPECT_EQ(seen_byte, 9);
  EXPECT_EQ(SlotsCalled(), std::vector<int>{8});  // 140 skipped, 166 after the end

  // 522 only about the current song itself; the pending flag reports
  // through slot 13 once.
  calls_.clear();
  read_used_ = 0;
  Message(522, Song(), reinterpret_cast<CSong*>(0x1000));
  Message(522, Song(), Song());
  // Slots 9 and 13 have no setter; the engine's own tools fill them.
  StoreHostCallback(h_, kSlotMessage522,
                    {reinterpret_cast<HostCallbackFunction>(&Record), SlotTarget(9), "m522:"});
  StoreHostCallback(h_, kSlotMessage181,
                    {reinterpret_cast<HostCallbackFunction>(&Record), SlotTarget(13), "m181:"});
  SetEnginePendingFlag(1);
  ForwardEngineMessages();
  EXPECT_EQ(SlotsCalled(), (std::vector<int>{9, 13}));
  EXPECT_EQ(EnginePendingFlag(), 0);
}

TEST_F(HostCallbacks, EmptySlotsAndNoHandleCallNothing) {
  SetMidiDeviceChangedCallback(h_, SlotTarget(4), "midiDeviceChanged:", nullptr);
  EXPECT_EQ(GetHostCallback(h_, kSlotMidiDeviceChanged).function, nullptr);
  Message(140, Song());
  ForwardEngineMessages();
  EXPECT_TRUE(calls_.empty());

  SetMessage151Callback(nullptr, SlotTarget(8), "m151:", &Record);  // ignored
  SetCurrentDocumentHandle(nullptr);
  read_used_ = 0;
  Message(151, Song());
  ForwardEngineMessages();
  EXPECT_TRUE(calls_.empty());
  // With no handle the progress report hands its text back.
  const char* text = "Loading";
  EXPECT_EQ(ReportLoadProgress(text, 1, 2), reinterpret_cast<std::intptr_t>(text));
  EXPECT_EQ(CallPluginWindowTitleCallback(3), std::nullopt);
}

TEST_F(HostCallbacks, ProgressAndValueChangeRecords) {
  static ProgressRecord progress;
  SetStartupTextCallback(h_, SlotTarget(10), "documentStartupText:",
                         [](void*, const char*, const ProgressRecord* r) -> std::intptr_t {
                           progress = *r;
                           return 42;
                         });
  EXPECT_EQ(ReportLoadProgress("Reading", 1, 4), 42);
  EXPECT_DOUBLE_EQ(GetProgressPercent(&progress), 25.0);
  EXPECT_STREQ(GetProgressText(&progress), "Reading");
  ReportLoadProgress("Reading", 3, 0);  // no division by zero
  EXPECT_DOUBLE_EQ(progress.percent, 0.0);
  EXPECT_EQ(GetProgressPercent(nullptr), 0.0);
  EXPECT_EQ(GetProgressText(nullptr), nullptr);

  static std::vector<ValueChangeRecord> records;
  static std::vector<std::uintptr_t> fifth;
  SetValueChangeCallback(
      h_, SlotTarget(14), "valueChange:",
      [](void*, const char*, const ValueChangeRecord* r, std::uintptr_t, std::uintptr_t,
         std::uintptr_t, std::uintptr_t d, std::uintptr_t) -> std::intptr_t {
        records.push_back(*r);
        fifth.push_back(d);
        return 0;
      });
  ReportValueChange(5, 260, 77, 1, 2, 3, 4);
  ReportValueChange(5, 259, 77, 1, 2, 3, 4);  // no kind: not sent
  ReportValueChangeByIndex(6, 259, 88, 0, 0, 0, 0, 0);
  ReportValueChangeByIndex(6, 400, 1, 0, 0, 0, 0, 0);
  ReportValueChangeByIndex(6, 470, 0, 0, 0, 0, 0, 0);
  ReportValueChangeByIndex(6, 471, 0, 0, 0, 0, 0, 0);  // no kind
  ASSERT_EQ(records.size(), 4u);
  const auto eq = [](const ValueChangeRecord& r, ValueChangeRecord w) {
    return r.position1 == w.position1 && r.position2 == w.position2 && r.kind == w.kind &&
           r.value == w.value;
  };
  EXPECT_TRUE(eq(records[0], {-1, 4, 13, 77}));
  EXPECT_EQ(fifth[0], reinterpret_cast<std::uintptr_t>(h_));  // the handle travels along
  EXPECT_TRUE(eq(records[1], {6, -1, 12, 88}));
  EXPECT_TRUE(eq(records[2], {6, -1, 8, 0}));
  EXPECT_TRUE(eq(records[3], {6, -1, 9, 70}));
}

TEST_F(HostCallbacks, PluginWindowTextsAndTheAlertTextCallback) {
  SetPluginWindowTitleCallback(h_, nullptr,
                               "pluginWindowTitle:", [](void*, const char*, std::int32_t v) {
                                 return "Title " + std::to_string(v);
                               });
  SetChannelStripNameCallback(
      h_, nullptr,
      "channelStripName:", [](void*, const char*, std::int32_t) { return std::string("Inst 1"); });
  static std::int32_t changed[4];
  SetPluginParameterChangedCallback(
      h_, nullptr, "pluginUIParameterChanged:slot:controller:hint:",
      [](void*, const char*, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
        changed[0] = a;
        changed[1] = b;
        changed[2] = c;
        changed[3] = d;
      });
  EXPECT_EQ(CallPluginWindowTitleCallback(3), "Title 3");
  EXPECT_EQ(CallChannelStripNameCallback(3), "Inst 1");
  CallPluginParameterChangedCallback(1, 2, 3, 4);
  EXPECT_EQ(changed[3], 4);

  SetAlertTextCallback(nullptr, nullptr, nullptr);
  EXPECT_FALSE(CallAlertTextCallback("[1][Hello][OK]").has_value());
  SetEngineHostFlag(0);
  EXPECT_EQ(IsEngineHostFlagSet(), 0);
  SetEngineHostFlag(3);
  EXPECT_EQ(IsEngineHostFlagSet(), 1);
}

// The performance object's hooks call slots 16 to 20 of the current
// handle; an unset slot answers "not set".
TEST_F(HostCallbacks, PerformanceHooksForwardToTheSlots) {
  InstallHostCallbackHooks();
  PerformanceHostHooks& hooks = PerformanceCallbacks();
  std::int32_t value = -1;
  EXPECT_FALSE(hooks.ParameterInquiry.load()(1, 2, 3, &value));
  static std::int32_t program = -1;
  SetProgramChangeCallback(
      h_, nullptr, "programChange:", [](void*, const char*, std::int32_t p) { program = p; });
  SetParameterInquiryCallback(
      h_, nullptr, "parameterInquiry:slot:parameter:",
      [](void*, const char*, std::int32_t a, std::int32_t b, std::int32_t c) { return a + b + c; });
  static std::uint8_t bytes[3];
  SetMidiActivityInputCallback(h_, nullptr, "midiActivityInput:mb0:mb1:mb2:data:refCon:",
                               [](void*, const char*, std::int32_t, std::uint8_t a, std::uint8_t b,
                                  std::uint8_t c, const void*, std::int64_t) {
                                 bytes[0] = a;
                                 bytes[1] = b;
                                 bytes[2] = c;
                               });
  hooks.ProgramChange.load()(12);
  EXPECT_EQ(program, 12);
  EXPECT_TRUE(hooks.ParameterInquiry.load()(1, 2, 3, &value));
  EXPECT_EQ(value, 6);
  hooks.InputActivity.load()(1, 0x90, 60, 100, nullptr, 0);
  EXPECT_EQ(bytes[1], 60);
  // Slots of a handle that is not current are not called.
  SetCurrentDocumentHandle(nullptr);
  hooks.ProgramChange.load()(13);
  EXPECT_EQ(program, 12);
}

// Engine threads call the slots at full speed while the main thread
// replaces the callbacks and finally closes and releases the document:
// no call ever reaches a freed callback or a freed document (ASan and TSan
// watch the memory).
TEST_F(HostCallbacks, CallbacksAreSwappedAndReleasedWhileEngineThreadsCallThemThreads) {
  InstallHostCallbackHooks();
  struct Document {
    std::atomic<int> calls{0};
    int id = 0;
  };
  auto* first = new Document;
  auto* second = new Document;
  const ProgramChangeFn count = [](void* target, const char*, std::int32_t) {
    static_cast<Document*>(target)->calls.fetch_add(1, std::memory_order_relaxed);
  };
  SetProgramChangeCallback(h_, first, "programChange:", count);
  std::atomic<bool> stop{false};
  std::vector<std::thread> engine;
  for (int t = 0; t < 3; ++t) {
    engine.emplace_back([&] {
      PerformanceHostHooks& hooks = PerformanceCallbacks();
      while (!stop.load(std::memory_order_relaxed)) hooks.ProgramChange.load()(1);
    });
  }
  // Swap while the engine threads call, until both documents were reached
  // (and at least 200 swaps, some of them clearing the slot).
  for (int i = 0; i < 200 || first->calls.load() == 0 || second->calls.load() == 0; ++i) {
    SetProgramChangeCallback(h_, (i % 2) ? first : second, "programChange:", count);
    if (i % 50 == 0) SetProgramChangeCallback(h_, nullptr, nullptr, nullptr);
    std::this_thread::yield();
  }
  // The document goes: its handle is released first, then its memory.
  Release(h_);
  h_ = nullptr;
  delete first;
  delete second;
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  stop.store(true);
  for (auto& t : engine) t.join();
  EXPECT_EQ(ActiveCallbackReaders(), 0);
}

}  // namespace
}  // namespace pdx
