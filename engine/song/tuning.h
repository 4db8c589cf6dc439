// The song's tuning: how many cents each MIDI key deviates from equal
// temperament. A song-wide offset, plus either a fixed per-key scale or a
// user scale of twelve pitch-class offsets with a stretch curve that widens
// bass and treble. The engine keeps one table of 128 per-key offsets built
// from the current song's tuning; the audio threads read it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "song/persist_stream.h"

namespace pdx {

class CSong;

// The adaptive-tuning settings the tuning owns (stored behind its own
// header; run-time tables belong to the adaptive tuner).
class CHermode : public CPersistentObject {
 public:
  static constexpr std::int16_t kVersion = 1;
  void Serialize(CPersistStream& stream) override;

  std::int32_t mHmtModus = 21;
  std::int32_t mTuningPurenessInPercent = 100;
};

class CTuning : public CPersistentObject {
 public:
  static constexpr std::int16_t kVersion = 1;
  // Stored size with an empty scale name.
  static constexpr int kStoredSizeEmptyName = 620;

  CTuning();
  void Serialize(CPersistStream& stream) override;

  // Offset of a key (0-127) in cents under this tuning.
  float GetTuningValue(std::int32_t key) const;
  // The stretch curve with the user offset, rounded to whole cents.
  float GetStretchOffset(std::int32_t key) const;
  // All twelve user offsets 0; rebuilds the key table in mode 2.
  void ClearUserOffsets();
  // Rebuilds the engine's key table from this tuning.
  void UpdateKeyTable() const;

  std::int32_t mMode = 0;
  float mSongTuning = 0.0f;
  std::array<float, 128> mPresetCentOffset{};
  std::int32_t mPresetRootKeyNr = 0;
  std::string mPresetScaleName;
  std::array<float, 12> mUserCentOffset{};
  float mUserStretchLowerPercentage = 0.0f;
  float mUserStretchHigherPercentage = 0.0f;
  std::int32_t mUserRootKeyNr = 0;
  CHermode mHermode;
};

// The engine's per-key table and its eight change flags (one per reader).
// Read from the audio threads without a lock; each entry and flag is an
// atomic, so a reader sees every entry either old or new.
struct KeyTuningState {
  std::array<std::atomic<float>, 128> KeyTuningTable{};
  std::array<std::atomic<std::uint8_t>, 8> KeyTuningChanged{};
};

// Rebuilds the key table from a tuning (the project loader's call).
void UpdateKeyTuning(const CTuning& tuning);
// The key table's value for a key, and a reader's change flag (taking the
// flag clears it).
float KeyTuningValue(std::int32_t key);
bool TakeKeyTuningChanged(int reader);

// The song's tuning (the default song objects' without a song or when the
// song has none).
CTuning& SongTuning(CSong* song);
// The song tuning in whole cents, as the host interface reads and sets it;
// setting rebuilds the key table.
std::int32_t GetSongTuningCents(CSong* song);
void SetSongTuningCents(CSong* song, std::int32_t cents);

}  // namespace pdx
