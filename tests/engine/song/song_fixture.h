// A fresh engine with one song for the song-model and song-memory tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx::testing {

inline constexpr std::size_t kTestSongSize = 256 * 1024;

// Builds events into a sequence block of the current song.
inline CEv* AppendEvents(CSong& song, std::int32_t seq_ref, const std::vector<CEv>& parts) {
  CSeq* seq = song.GetSeq(seq_ref);
  CEv* end = song.FindEndEvent(GetSeqEvents(seq));
  const auto at = end->bytes;
  if (InsertRawEvents(at, static_cast<std::int32_t>(parts.size())) != 0) return nullptr;
  auto* first = reinterpret_cast<CEv*>(at);
  for (std::size_t i = 0; i < parts.size(); ++i) first[i] = parts[i];
  return first;
}

inline CEv Note(std::int32_t tick, std::uint8_t pitch = 60) {
  CEv parts[2];
  parts[0].InitNoteEvent();
  parts[0].SetPosition(MakeClock(tick, 0));
  parts[0].bytes[11] = pitch;
  return parts[0];
}

inline CEv LengthPart(std::int32_t ticks) {
  CEv part;
  part.InitLengthExt(MakeClock(ticks, 0), 0, 0);
  return part;
}

inline CEv ShortEvent(std::int32_t tick, std::uint8_t status, std::uint8_t d1 = 0,
                      std::uint8_t d2 = 0) {
  CEv part;
  part.Init(1);
  part.SetPosition(MakeClock(tick, 0));
  part.bytes[7] = status;
  part.bytes[11] = d1;
  part.bytes[12] = d2;
  return part;
}

inline CEv ExtPart(std::int32_t type) {
  CEv part;
  part.InitExtPart(type);
  return part;
}

class SongFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    InstallDefaultAlertTextCallback();
    responder_scope_.emplace(responder_);
    song_ = CSong::Allocate(kTestSongSize);
    ASSERT_NE(song_, nullptr);
    AttachSongMemory(song_.get(), kTestSongSize);
    if (BuildSong()) song_->Init(0, 1);
  }
  void TearDown() override {
    responder_scope_.reset();
    song_.reset();
    ResetEngineState();
  }
  // Whether SetUp builds an empty song (without song objects).
  virtual bool BuildSong() const { return true; }

  CSong& song() { return *song_; }
  std::uint32_t Addr(const void* p) const { return song_->ToAreaAddress(p); }
  std::uint32_t Room() const {
    return song_->Word(song_header::kCapacityEnd) - song_->Word(song_header::kUsedEnd) -
           kCapacityReserve;
  }
  // Texts of the alerts shown so far (message and informative lines).
  std::vector<std::string> AlertMessages() const {
    std::vector<std::string> out;
    for (const AlertPanel& p : responder_.panels()) out.push_back(p.message_text);
    return out;
  }
  // Creates a sequence with the default block at a reference.
  CSeq* MakeSequence(std::int32_t ref) {
    std::uint8_t* block = song_->GetOrCreateEntry(kTableSequences, ref, 0);
    return reinterpret_cast<CSeq*>(block);
  }

  ScriptedAlertResponder responder_;
  std::optional<ScopedAlertResponder> responder_scope_;
  std::unique_ptr<CSong> song_;
};

}  // namespace pdx::testing
