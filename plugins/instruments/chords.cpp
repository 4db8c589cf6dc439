#include "instruments/chords.h"

#include <algorithm>

namespace pdx::plugins {

namespace {
std::uint32_t Rotate(std::uint32_t intervals, std::int32_t root) {
  std::uint32_t set = 0;
  for (std::int32_t k = 0; k < 12; ++k)
    if (intervals & (1u << k)) set |= 1u << ((k + root) % 12);
  return set;
}
}  // namespace

void CChord::Clear() {
  m_ulIntervals = 0;
  m_Root = {};
}

NoteDescriptor CChord::SetRootAndType(std::int32_t pitchClass, std::int32_t octave) {
  return NoteDescriptor{std::clamp(12 * octave + pitchClass, 0, 127)};
}

void CChord::SetTriad(std::int32_t quality) {
  static constexpr std::int32_t kTriads[8][3] = {{0, 0, 0}, {0, 4, 7}, {0, 3, 7}, {0, 4, 8},
                                                 {0, 3, 6}, {0, 5, 7}, {0, 2, 7}, {0, 7, 7}};
  if (quality < 1 || quality > 7) return;
  for (std::int32_t i : kTriads[quality]) AddInterval(i);
}

void CChord::AddInterval(std::int32_t semitones) {
  m_ulIntervals |= 1u << (((semitones % 12) + 12) % 12);
}

std::uint32_t CChord::PitchClasses() const { return Rotate(m_ulIntervals, m_Root.PitchClass()); }

std::uint32_t CKey::PitchClasses() const {
  static constexpr std::uint32_t kMajor = 0b101010110101;  // 0 2 4 5 7 9 11
  static constexpr std::uint32_t kMinor = 0b010110101101;  // 0 2 3 5 7 8 10
  switch (m_lKind) {
    case kMajorScale: return Rotate(kMajor, m_Root.PitchClass());
    case kNaturalMinor: return Rotate(kMinor, m_Root.PitchClass());
    case kChromatic: return 0xFFF;
    default: return 0;
  }
}

}  // namespace pdx::plugins
