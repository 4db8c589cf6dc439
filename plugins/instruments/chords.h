// Chord and key objects for pitch quantisation: a chord is a root with a
// triad quality and added intervals, a key a root with a scale kind; both
// answer their pitch classes as a twelve-bit set (bit k = pitch class k,
// C = 0).
#pragma once

#include <cstdint>

namespace pdx::plugins {

// A note: MIDI note number 0..127 (octave 2 of pitch class p is 24 + p).
struct NoteDescriptor {
  std::int32_t note = 0;
  std::int32_t PitchClass() const { return note % 12; }
};

class CChord {
 public:
  enum Triad { kNone = 0, kMajor = 1, kMinor, kAugmented, kDiminished, kSus4, kSus2, kFifth };
  explicit CChord(std::int32_t globalSetting = 0) : m_lSetting(globalSetting) {}
  void Clear();
  void SetRoot(const NoteDescriptor& root) { m_Root = root; }
  // A note descriptor for a pitch class in an octave (the note number is
  // clamped to 0..127).
  static NoteDescriptor SetRootAndType(std::int32_t pitchClass, std::int32_t octave);
  void SetTriad(std::int32_t quality);
  void AddInterval(std::int32_t semitones);
  std::uint32_t PitchClasses() const;
  std::int32_t Setting() const { return m_lSetting; }

 private:
  std::int32_t m_lSetting;
  NoteDescriptor m_Root;
  std::uint32_t m_ulIntervals = 0;  // bit k: k semitones above the root
};

class CKey {
 public:
  enum Kind { kMajorScale = 1, kNaturalMinor = 2, kChromatic = 3 };
  void Clear() { m_lKind = 0; }
  void SetRoot(const NoteDescriptor& root, bool = false) { m_Root = root; }
  void SetScaleKind(std::int32_t kind) { m_lKind = kind; }
  std::uint32_t PitchClasses() const;

 private:
  NoteDescriptor m_Root;
  std::int32_t m_lKind = 0;
};

// The scale object of the pitch quantiser is the key.
using CScale = CKey;

}  // namespace pdx::plugins
