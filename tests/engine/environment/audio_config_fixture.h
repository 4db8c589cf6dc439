// A fresh engine with one song, the audio configuration's state and,
// when a test asks for it, a driver of type 1 with channel counts.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/environment/env_fixture.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_reader.h"
#include "environment/audio_config_records.h"
#include "environment/audio_config_state.h"
#include "environment/audio_config_walk.h"
#include "environment/audio_objects.h"
#include "environment/driver_records.h"
#include "realtime/audio_driver.h"
#include "realtime/driver_objects.h"

namespace pdx::testing {

// Channel counts of a driver: kinds 64..70 and the pairs 72..77.
struct DriverCounts {
  std::int16_t audio = 4, input = 2, aux = 4, inst = 2, output = 2, bus = 2, master = 1;
  std::int16_t audio_pairs = 0, input_pairs = 1, aux_pairs = 0, inst_pairs = 0, output_pairs = 1,
               bus_pairs = 0;
};

class AudioConfigFixture : public EnvFixture {
 protected:
  static constexpr std::int16_t kTopKind = conf_kind::kTop;
  void SetUp() override {
    EnvFixture::SetUp();
    AudioConfigGlobals();
  }
  void TearDown() override {
    // The driver records go with the engine state.
    EnvFixture::TearDown();
  }

  // Installs a driver object of type 1 with the counts and words given and
  // makes its engine channel arrays.
  AudioDriverTypeInfo* InstallDriver(const DriverCounts& c = {},
                                     std::uint32_t capability = 0x2000000 | 0x8000000 | 0x2000,
                                     std::uint32_t features = 0x0F0C, std::int16_t sends = 2,
                                     std::int16_t slots = 4) {
    AudioDriverTypeInfo* e = GetDriverEngineRec(1);
    e->channel_counts = {c.audio,        c.input,       c.aux,       c.inst,
                         c.output,       c.bus,         c.master,    0,
                         c.audio_pairs,  c.input_pairs, c.aux_pairs, c.inst_pairs,
                         c.output_pairs, c.bus_pairs,   0,           0};
    e->capability = capability;
    e->features = features;
    e->send_count = sends;
    e->plugin_slot_count = slots;
    InstallAudioDriverObject(1, new CAudioDriver());
    for (std::int32_t kind = 64; kind <= 70; ++kind) {
      const int slot = ChannelArraySlotOfKind(kind);
      AllocEngineChannelArray(
          e->channel_arrays[static_cast<std::size_t>(slot)], e->CountOf(kind),
          IsLargeChannelKind(kind) ? sizeof(EngineChannelLarge) : sizeof(EngineChannel), e, kind);
    }
    return e;
  }

  SAUCONFNODE* Top(std::int32_t type = 1) { return GetDriverConfigObject(type); }
  SAUCONFNODE* Channel(std::int32_t kind, std::int32_t index, std::int32_t type = 1) {
    return GetConfigChannel(Top(type), kind, index);
  }
  std::int32_t Position(std::int32_t kind, std::int32_t index, std::int32_t type = 1) {
    SAUCONFNODE* c = Channel(kind, index, type);
    return c != nullptr ? GetConfigRecordPosition(Top(type), c) : -1;
  }

  // A channel strip object bound to a record (driver type, 1-based number).
  std::int32_t MakeAudioObject(std::int32_t type, std::int32_t channel_number,
                               std::int16_t layer = 6) {
    const std::int32_t ref = Make(kEnvChannelStrip);
    if (ref < 0) return ref;
    CInstCommon* o = Obj(ref);
    o->SetS16(env_offset::kLayer, layer);
    SetAudioObjectDriverType(o, type);
    o->SetS8(audio_object::kSavedDriverType, static_cast<std::int8_t>(type));
    SetAudioObjectChannelNumber(o, channel_number);
    return ref;
  }
  std::int32_t ObjectOn(std::int32_t kind, std::int32_t index, std::int32_t type = 1) {
    return MakeAudioObject(type, Position(kind, index, type) + 1);
  }
  std::int16_t NumberOf(std::int32_t ref) { return AudioObjectChannelNumber(Obj(ref)); }

  // Puts a new record of a kind and index into a container.
  SAUCONFHEADER* Put(SAUCONFNODE* container, std::int32_t kind, std::int32_t index,
                     std::uint32_t extra_size = 0) {
    if (container == nullptr) return nullptr;
    SAUCONFNODE* top = container->Kind() == kTopKind ? container : Top(container->DriverType());
    std::vector<std::uint8_t> buffer(ConfigRecordNewSize(kind) + extra_size);
    InitConfigRecord(top, buffer.data(), kind, index);
    reinterpret_cast<SAUCONFHEADER*>(buffer.data())
        ->SetSize(static_cast<std::uint32_t>(buffer.size()));
    return PutConfigRecord(top, container, reinterpret_cast<SAUCONFHEADER*>(buffer.data()));
  }

  // The bytes of a driver type's configuration (top node to end record).
  std::vector<std::uint8_t> ConfigBytes(std::int32_t type = 1) {
    SAUCONFNODE* top = Top(type);
    if (top == nullptr) return {};
    return std::vector<std::uint8_t>(top->Bytes(), top->Bytes() + top->TotalLength() + 14);
  }
  std::size_t AlertCount() const { return responder_.panels().size(); }
};

// The fixture with the song's configuration of driver type 1 read.
class ReadConfigFixture : public AudioConfigFixture {
 protected:
  void SetUp() override {
    AudioConfigFixture::SetUp();
    ASSERT_NE(ReadAudioConfiguration(1, 1), nullptr);
  }
  // Puts n channels of a kind (indexes 0..n-1).
  void AddChannels(std::int32_t kind, int n, std::int32_t type = 1) {
    for (int i = 0; i < n; ++i) ASSERT_NE(Put(Top(type), kind, i), nullptr);
  }
};

}  // namespace pdx::testing
