#include "song/tuning.h"

#include <algorithm>
#include <cmath>

#include "base/engine_state.h"
#include "song/song.h"
#include "song/song_engine_state.h"
#include "song/song_objects.h"

namespace pdx {

void CHermode::Serialize(CPersistStream& stream) {
  BeginPersistObject(this, kPersistClassHermode, stream, kVersion);
  PersistU32(mHmtModus, stream, 0);
  PersistU32(mTuningPurenessInPercent, stream, 0);
  EndPersistObject(this, kPersistClassHermode, stream);
}

CTuning::CTuning() {
  ClearUserOffsets();
}

void CTuning::Serialize(CPersistStream& stream) {
  BeginPersistObject(this, kPersistClassTuning, stream, kVersion);
  PersistU32(mMode, stream, 0);
  PersistFloat(mSongTuning, stream, 0.0f);
  PersistFloatArray(mPresetCentOffset.data(), static_cast<std::int32_t>(mPresetCentOffset.size()),
                    stream);
  // The stored order puts the scale name before the preset root key.
  PersistString(mPresetScaleName, stream, std::string());
  PersistU32(mPresetRootKeyNr, stream, 0);
  PersistFloatArray(mUserCentOffset.data(), static_cast<std::int32_t>(mUserCentOffset.size()),
                    stream);
  PersistFloat(mUserStretchLowerPercentage, stream, 0.0f);
  PersistFloat(mUserStretchHigherPercentage, stream, 0.0f);
  PersistU32(mUserRootKeyNr, stream, 0);
  mHermode.Serialize(stream);
  EndPersistObject(this, kPersistClassTuning, stream);
  if (stream.mode() == ePS_Read) UpdateKeyTable();
}

float CTuning::GetStretchOffset(std::int32_t key) const {
  if (key < 0) key = 0;
  if (key > 127) key = 127;
  const double k = key;
  double s;
  float p;
  if (key <= 34) {
    s = k - 41.0;
    p = mUserStretchLowerPercentage;
  } else if (key <= 68) {
    const double b = (k - 69.0) / 34.0;
    s = 6.0 * (0.5 * std::pow(b, 5) + 0.5 * b);
    p = key <= 60 ? mUserStretchLowerPercentage : mUserStretchHigherPercentage;
  } else {
    const double b = (k - 69.0) / 39.0;
    // The two weights are single-precision constants.
    s = 30.0 * (static_cast<double>(0.68f) * std::pow(b, 5) +
                static_cast<double>(0.32f) * std::pow(b, 1.55));
    p = mUserStretchHigherPercentage;
  }
  const float c = static_cast<float>(s) * p * 0.01f;
  return std::floor(c + mUserCentOffset[static_cast<std::size_t>(key % 12)] + 0.5f);
}

float CTuning::GetTuningValue(std::int32_t key) const {
  if (key < 0) key = 0;
  if (key > 127) key = 127;
  switch (mMode) {
    case 1:
      return mSongTuning + mPresetCentOffset[static_cast<std::size_t>(key)];
    case 2:
      return mSongTuning + GetStretchOffset(key);
    default:
      return mSongTuning;
  }
}

void CTuning::ClearUserOffsets() {
  mUserCentOffset.fill(0.0f);
  if (mMode == 2) UpdateKeyTable();
}

void CTuning::UpdateKeyTable() const {
  KeyTuningState& state = SongEngine().KeyTuning;
  for (std::int32_t k = 0; k < 128; ++k)
    state.KeyTuningTable[static_cast<std::size_t>(k)].store(GetTuningValue(k),
                                                            std::memory_order_relaxed);
  // The flags publish the new table to its readers.
  for (auto& flag : state.KeyTuningChanged) flag.store(1, std::memory_order_release);
}

void UpdateKeyTuning(const CTuning& tuning) {
  tuning.UpdateKeyTable();
}

float KeyTuningValue(std::int32_t key) {
  if (key < 0 || key > 127) return 0.0f;
  return SongEngine().KeyTuning.KeyTuningTable[static_cast<std::size_t>(key)].load(
      std::memory_order_relaxed);
}

bool TakeKeyTuningChanged(int reader) {
  if (reader < 0 || reader >= 8) return false;
  return SongEngine().KeyTuning.KeyTuningChanged[static_cast<std::size_t>(reader)].exchange(
             0, std::memory_order_acquire) != 0;
}

CTuning& SongTuning(CSong* song) {
  CSongObjects* objects = song != nullptr ? song->SongObjects() : nullptr;
  return objects != nullptr ? objects->Tuning() : DefaultSongObjects().Tuning();
}

std::int32_t GetSongTuningCents(CSong* song) {
  // A damaged song can hold any float here: truncated toward zero, with a
  // value that is not a number read as 0 and the rest kept in range.
  const float cents = SongTuning(song).mSongTuning;
  if (std::isnan(cents)) return 0;
  return static_cast<std::int32_t>(std::clamp(cents, -2.0e9f, 2.0e9f));
}

void SetSongTuningCents(CSong* song, std::int32_t cents) {
  CTuning& tuning = SongTuning(song);
  tuning.mSongTuning = static_cast<float>(cents);
  tuning.UpdateKeyTable();
}

}  // namespace pdx
