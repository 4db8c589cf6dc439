#include "audiofiles/stream_description.h"

#include "audio/compat/audio_converter.h"

namespace pdx {

OSStatus CompleteStreamDescription(AudioStreamBasicDescription* d, bool is_float) {
  if (!d) return afstatus::kParam;
  const std::uint32_t ch = d->mChannelsPerFrame;
  d->mFormatFlags = 0;
  auto set = [&](std::uint32_t frames, std::uint32_t packet, std::uint32_t frame, std::uint32_t bits) {
    d->mFramesPerPacket = frames;
    d->mBytesPerPacket = packet;
    d->mBytesPerFrame = frame;
    d->mBitsPerChannel = bits;
  };
  switch (d->mFormatID) {
    case Fcc("ima4"): set(64, 34 * ch, 0, 0); return 0;
    case Fcc("raw "): set(1, ch, ch, 8); return 0;
    case Fcc("twos"):
    case Fcc("sowt"): set(1, 2 * ch, 2 * ch, 16); return 0;
    case Fcc("in24"): set(1, 3 * ch, 3 * ch, 24); return 0;
    case Fcc("in32"):
    case Fcc("23ni"):
    case Fcc("fl32"): set(1, 4 * ch, 4 * ch, 32); return 0;
    case Fcc("fl64"): set(1, 8 * ch, 8 * ch, 64); return 0;
    case Fcc("ulaw"):
    case Fcc("alaw"): set(1, ch, ch, 0); return 0;
    case Fcc("MAC3"): set(6, 2 * ch, 2 * ch, 0); return 0;
    case Fcc("MAC6"): set(6, ch, ch, 0); return 0;
    case Fcc("NONE"):
    case Fcc("lpcm"): {
      const std::uint32_t bits = d->mBitsPerChannel;
      const std::uint32_t b = (bits + 7) / 8;
      set(1, b * ch, b * ch, bits);
      if (bits == 8) d->mFormatFlags = 0x8;
      else if (bits % 8 != 0) d->mFormatFlags = 0x14;
      else d->mFormatFlags = is_float ? 0x9 : 0xC;
      return 0;
    }
    default: break;
  }
  AudioStreamBasicDescription query{};
  query.mSampleRate = d->mSampleRate;
  query.mFormatID = d->mFormatID;
  query.mChannelsPerFrame = ch;
  std::uint32_t size = sizeof query;
  const OSStatus st = AudioFormatGetProperty(Fcc("fmti"), 0, nullptr, &size, &query);
  if (st != 0) {
    set(0, 0, 0, 0);
    return st;
  }
  d->mFormatFlags = query.mFormatFlags;
  d->mBytesPerPacket = query.mBytesPerPacket;
  d->mFramesPerPacket = query.mFramesPerPacket;
  d->mBytesPerFrame = query.mBytesPerFrame;
  d->mBitsPerChannel = query.mBitsPerChannel;
  d->mReserved = query.mReserved;
  return 0;
}

}  // namespace pdx
