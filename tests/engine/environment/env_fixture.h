// A fresh engine with one song whose environment the tests build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/engine_state.h"
#include "engine/song/song_fixture.h"
#include "environment/cables.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"

namespace pdx::testing {

class EnvFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    Env();
  }

  // Creates an object and returns its reference (-1 on failure).
  std::int32_t Make(std::int32_t type, std::int32_t destination = -1, std::int32_t slot = -1,
                    std::int32_t size = -1) {
    std::uint8_t* s = CreateEnvObject(type, destination, slot, size);
    if (s == nullptr) return -1;
    return static_cast<std::int32_t>(song_->ToAreaAddress(s) -
                                     song_->BoundaryWord(kEnvObjectTable));
  }
  CInstCommon* Obj(std::int32_t ref) { return song_->GetEnvObject(ref); }
  std::string Name(std::int32_t ref) { return Obj(ref)->NameText(); }
  std::int32_t Slots() { return song_->SlotCount(kEnvObjectTable); }
  // Connects outlet k of an object to a destination (cables added as needed).
  void Connect(std::int32_t from, std::int32_t outlet, std::int32_t to) {
    CInstCommon* o = Obj(from);
    if (o->CableCount() <= outlet) AppendCables(o, outlet - o->CableCount() + 1, 0);
    SetCableDestination(Obj(from)->Cable(outlet), to);
  }
};

}  // namespace pdx::testing
