#include "environment/env_object.h"

#include "song/event.h"

namespace pdx {

void CInstCommon::SetBlockSize(std::uint32_t size) noexcept {
  WriteEscapedSize(At(env_offset::kBlockSize16), At(env_offset::kBlockSize32), size, false);
}

std::uint32_t CInstCommon::CableListOffset() const noexcept {
  return ReadEscapedSize(At(env_offset::kCableListOffset16), At(env_offset::kCableListOffset32));
}

void CInstCommon::SetCableListOffset(std::uint32_t offset) noexcept {
  WriteEscapedSize(At(env_offset::kCableListOffset16), At(env_offset::kCableListOffset32), offset,
                   false);
}

std::int32_t CInstCommon::CableCount() const noexcept {
  const std::uint32_t start = CableListOffset();
  const std::uint32_t end = BlockSize();
  if (start < static_cast<std::uint32_t>(env_offset::kTypeData) || end < start) return 0;
  return static_cast<std::int32_t>((end - start) / 4);
}

std::uint8_t* CInstCommon::Cable(std::int32_t k) noexcept {
  if (k < 0 || k >= CableCount()) return nullptr;
  return CableListStart() + 4 * k;
}

CEv* CInstCommon::DefinitionList() noexcept {
  if ((Flags() & kEnvFlagDefinitionList) == 0) return nullptr;
  return reinterpret_cast<CEv*>(BlockEnd());
}

std::int32_t CableDestination(const std::uint8_t* cable) noexcept {
  const std::uint16_t low = base::LoadBE16(cable);
  if ((cable[2] & kCableExtended) == 0) return static_cast<std::int16_t>(low);
  std::int32_t v =
      static_cast<std::int32_t>(low) | (static_cast<std::int32_t>((cable[2] >> 3) & 0xF) << 16);
  if ((v & 0x80000) != 0) v -= 0x100000;
  return v;
}

void SetCableDestination(std::uint8_t* cable, std::int32_t reference) noexcept {
  base::StoreBE16(cable, static_cast<std::uint16_t>(reference & 0xFFFF));
  if ((cable[2] & kCableExtended) != 0) {
    const auto high = static_cast<std::uint8_t>(((reference >> 16) & 0xF) << 3);
    cable[2] = static_cast<std::uint8_t>((cable[2] & ~kCableHighBits) | high);
  }
}

void ClearCableDestination(std::uint8_t* cable) noexcept {
  base::StoreBE16(cable, 0);
  if ((cable[2] & kCableExtended) != 0)
    cable[2] = static_cast<std::uint8_t>(cable[2] & ~kCableHighBits);
}

namespace {

// Columns: base size, icon, kind, outlets, frame x y w h, size pair, name, fields.
constexpr std::array<EnvObjectDescriptor, kEnvTypeCount> kTypes{{
    {748, 2, 0, 1, 7, 10, 25, 16, 0, 0, "(Instrument)", 14},
    {680, 309, 0, 0, 90, 10, 25, 16, 0, 0, "(Interface)", 1},
    {680, 310, 0, 0, 90, 10, 25, 16, 0, 0, "(Printer Port)", 1},
    {680, 0, 0, 0, 7, 10, 1, 1, 0, 0, "No Output", 0},
    {698, 313, 0, -16, 7, 10, 42, 16, 0, 0, "(Channel Splitter)", 1},
    {9964, 13, 1, 1, 7, 10, 25, 16, 0, 0, "(Mapped Instr.)", 10},
    {718, -315, 0, 1, 7, 20, 26, 70, 24, 62, "(Fader)", 12},
    {812, 316, 0, 1, 7, 20, 150, 54, 150, 0, "(Keyboard)", 4},
    {828, 318, 0, 1, 40, 40, 25, 16, 0, 0, "(Arpeggiator)", 11},
    {830, 312, 0, 1, 90, 10, 25, 16, 0, 0, "(MIDI Click)", 14},
    {682, 317, 0, 1, 7, 10, 25, 16, 0, 0, "(Delay Line)", 6},
    {842, 319, 0, 1, 40, 40, 25, 16, 0, 0, "(Voice Limiter)", 3},
    {844, 321, 0, 1, 40, 40, 25, 16, 0, 0, "(Chord Memorizer)", 6},
    {698, -323, 0, -64, 16, 13, 210, 96, 160, 96, "(Physical Input)", 1},
    {680, -324, 0, 0, 80, 10, 25, 16, 0, 0, "(Sequencer Input)", 2},
    {978, -320, 0, 1, 7, 10, 25, 16, 0, 0, "(Transformer)", 1},
    {680, 322, 0, 0, 7, 10, 25, 16, 0, 0, "(Sample Cell)", 3},
    {954, 257, 0, -1, 7, 10, 25, 16, 25, 16, "(Channel Strip)", 9},
    {2788, 311, 0, 1, 7, 10, 81, 73, 0, 0, "(Multi Instr.)", 5},
    {1202, -321, 0, 1, 7, 20, 80, 60, 0, 60, "(Monitor)", 1},
    {9964, 324, 1, 1, 7, 10, 25, 16, 0, 0, "(Touch Tracks)", 8},
    {680, 0, 0, 0, 7, 10, 1, 1, 0, 0, "", 0},
    {1122, 294, 0, 1, 7, 20, 689, 382, 24, 62, "(GM Mixer)", 5},
    {690, 320, 0, 1, 7, 20, 26, 70, 24, 62, "(Alias)", 5},
    {698, -294, 0, 1, 7, 20, 80, 80, 80, 80, "(Ornament)", 1},
    {718, 320, 0, 1, 7, 20, 120, 120, 120, 120, "(Macro)", 5},
    {710, 313, 0, 1, 7, 10, 25, 16, 0, 0, "(Router)", 1},
    {680, 305, 0, 0, 7, 10, 1, 1, 0, 0, "", 0},
    {680, 264, 0, 0, 7, 10, 1, 1, 0, 0, "", 0},
    {19768, 313, 0, 1, 7, 10, 25, 16, 0, 0, "(Pendralux)", 2},
}};

}  // namespace

const std::array<EnvObjectDescriptor, kEnvTypeCount>& DefaultEnvObjectTypes() noexcept {
  return kTypes;
}

}  // namespace pdx
