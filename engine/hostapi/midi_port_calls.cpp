#include "hostapi/midi_port_calls.h"

#include "base/endian.h"
#include "base/engine_state.h"
#include "environment/env_state.h"
#include "environment/midi_client.h"
#include "hostapi/host_state.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/track_list.h"

namespace pdx {
namespace {

const MidiPortEntry* Source(std::int32_t port) {
  if (port < 1 || port > GetMidiSourceCount()) return nullptr;
  return &Env().Midi.sources[static_cast<std::size_t>(port - 1)];
}

constexpr std::uint8_t kTrackFlag3 = 0x01;
// Byte 58: a flag in bit 6 (value bit 30) and a low nibble; byte 59 the
// special codes; bytes 56-57 the port and channel word.
constexpr int kPortChannelWord = 56;
constexpr int kFlagByte = 58;
constexpr int kSpecialByte = 59;
constexpr std::int32_t kSpecialA = 0x50000065;
constexpr std::int32_t kSpecialB = 0x6000007F;

CTrackEntry* Entry(std::int32_t track) {
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return nullptr;
  return GetTrackRec(song->RootFolderRef(), track);
}

}  // namespace

std::int32_t GetMidiInputPortCount() { return static_cast<std::int16_t>(GetMidiSourceCount()); }

std::int32_t GetMidiInputPortEndpoint(std::int32_t port, std::uint32_t* endpoint) {
  const MidiPortEntry* e = Source(port);
  if (e == nullptr || endpoint == nullptr) return 0;
  *endpoint = e->endpoint;
  return 1;
}

std::string GetMidiInputPortLabel(std::int32_t port) { return GetMidiSourceDisplayName(port); }

std::string GetMidiPortName(std::int32_t port) {
  const MidiPortEntry* e = Source(port);
  return e != nullptr ? e->name : std::string();
}

std::string GetMidiPortManufacturer(std::int32_t port) {
  const MidiPortEntry* e = Source(port);
  return e != nullptr ? e->manufacturer : std::string();
}

void ToggleTrackFlag3(std::int32_t sequence, std::int32_t track, std::int32_t on) {
  CTrackEntry* e = GetTrackRec(sequence, track);
  if (e == nullptr) return;
  const bool set = (e->bytes[3] & kTrackFlag3) != 0;
  if (set == (on != 0)) return;
  e->bytes[3] = static_cast<std::uint8_t>(e->bytes[3] ^ kTrackFlag3);
  HostGlobals().RedrawFlag = 1;
}

std::int32_t SetTrackState(VRDOCUMENT* handle, std::int32_t track, std::int32_t,
                           std::int32_t value, std::int32_t selector, float flag) {
  CSongContextGuard guard(handle);
  CTrackEntry* e = Entry(track);
  if (e == nullptr) return 0;
  switch (selector) {
    case 0: ToggleTrackFlag3(Engine().CurrentSong->RootFolderRef(), track, flag != 0.0f); break;
    case 1: e->SetMute(flag != 0.0f); break;
    case 2:
      if (value == kSpecialA || value == kSpecialB) {
        e->bytes[kSpecialByte] = value == kSpecialA ? 134 : 135;
      } else {
        base::StoreBE16(e->bytes + kPortChannelWord, static_cast<std::uint16_t>(value & 0x3FFF));
        e->bytes[kSpecialByte] = 0;
        e->bytes[kFlagByte] = static_cast<std::uint8_t>(
            (e->bytes[kFlagByte] & ~0x40) | ((value & 0x40000000) != 0 ? 0x40 : 0));
      }
      break;
    case 3:
      e->bytes[kFlagByte] =
          static_cast<std::uint8_t>((e->bytes[kFlagByte] & 0xF0) | (value & 0x0F));
      break;
    default: break;
  }
  return 0;
}

std::int32_t GetTrackState(VRDOCUMENT* handle, std::int32_t track, float* out_float,
                           std::int32_t* out_integer, std::int32_t selector) {
  CSongContextGuard guard(handle);
  std::int32_t v = 0;
  if (CTrackEntry* e = Entry(track)) {
    switch (selector) {
      case 0: v = (e->bytes[3] & kTrackFlag3) != 0 ? 1 : 0; break;
      case 1: v = e->GetEffectiveMute() ? 1 : 0; break;
      case 2:
        if (e->bytes[kSpecialByte] == 134) {
          v = kSpecialA;
        } else if (e->bytes[kSpecialByte] == 135) {
          v = kSpecialB;
        } else {
          v = base::LoadBE16(e->bytes + kPortChannelWord) |
              ((e->bytes[kFlagByte] & 0x40) != 0 ? 0x40000000 : 0);
        }
        break;
      case 3: v = e->bytes[kFlagByte] & 0x0F; break;
      default: break;
    }
  }
  if (out_integer != nullptr) *out_integer = v;
  if (out_float != nullptr) *out_float = static_cast<float>(v);
  return 0;
}

}  // namespace pdx
