// A document whose song has a Core Audio configuration with channel
// records and channel-strip objects bound to them, for the channel calls.
// The channel strips' event handler records the control events the host
// calls hand them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "environment/audio_config_editing.h"
#include "environment/audio_config_reader.h"
#include "environment/audio_config_records.h"
#include "environment/audio_config_state.h"
#include "environment/audio_objects.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "host_fixture.h"
#include "song/event.h"

namespace pdx::testing {

struct ControlEvent {
  CInstCommon* object;
  std::uint8_t status;
  std::int16_t number;
  std::uint32_t value;
};

class ChannelFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    h = MakeHandle();
    ASSERT_NE(h, nullptr);
    { CSongContextGuard guard(h); }
    Env();
    AudioConfigGlobals();
    ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
    events_ = &events;
    ObjectHandlers()[kEnvChannelStrip] = &Record;
  }
  void TearDown() override {
    events_ = nullptr;
    HostFixture::TearDown();
  }

  // The handle of the document under test, with a new song.
  virtual VRDOCUMENT* MakeHandle() { return NewSongHandle(); }
  // Gives a handle a new song.
  static void GiveSong(VRDOCUMENT* handle) {
    DocStruct* document = nullptr;
    ASSERT_EQ(NewEngineDocument(nullptr, &document), 0);
    handle->engineDocument = document;
  }

  CSong* Song() { return h->engineDocument->songMemory->get(); }
  SAUCONFNODE* Top() { return GetDriverConfigObject(1); }
  SAUCONFNODE* Record(std::int32_t kind, std::int32_t index) {
    return GetConfigChannel(Top(), kind, index);
  }
  // Puts a record of a kind and index and a channel strip bound to it.
  std::int32_t AddChannel(std::int32_t kind, std::int32_t index) {
    SAUCONFNODE* top = Top();
    std::vector<std::uint8_t> buffer(ConfigRecordNewSize(kind));
    InitConfigRecord(top, buffer.data(), kind, index);
    reinterpret_cast<SAUCONFHEADER*>(buffer.data())
        ->SetSize(static_cast<std::uint32_t>(buffer.size()));
    if (PutConfigRecord(top, top, reinterpret_cast<SAUCONFHEADER*>(buffer.data())) == nullptr)
      return -1;
    // Objects bound to records after the new one follow their records.
    const std::int32_t number = GetConfigRecordPosition(Top(), Record(kind, index)) + 1;
    ShiftObjectChannels(1, number, 1);
    std::uint8_t* slot = CreateEnvObject(kEnvChannelStrip, -1, -1, -1);
    if (slot == nullptr) return -1;
    const auto ref = static_cast<std::int32_t>(Song()->ToAreaAddress(slot) -
                                               Song()->BoundaryWord(kEnvObjectTable));
    CInstCommon* o = Song()->GetEnvObject(ref);
    o->SetS16(env_offset::kLayer, 6);
    SetAudioObjectDriverType(o, 1);
    o->SetS8(audio_object::kSavedDriverType, 1);
    SetAudioObjectChannelNumber(o, number);
    return ref;
  }

  static void Record(CEv* event, CInstCommon* object) {
    if (events_ != nullptr) events_->push_back({object, event->GetStatus(), event->GetMB1(), event->GetMB2()});
  }

  VRDOCUMENT* h = nullptr;
  std::vector<ControlEvent> events;
  static inline std::vector<ControlEvent>* events_ = nullptr;
};

}  // namespace pdx::testing
