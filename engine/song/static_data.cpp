#include "song/static_data.h"

#include <cstring>

#include "base/endian.h"
#include "song/song.h"

namespace pdx {

namespace {

std::uint8_t g_default_seq_header[kDefaultBlockSize];

}  // namespace

void ResetDefaultSeqHeader() {
  std::uint8_t* b = g_default_seq_header;
  std::memset(b, 0, sizeof g_default_seq_header);
  auto* seq = reinterpret_cast<CSeq*>(b);
  seq->SetHeaderSize(814);
  seq->SetNameWithUnicode(" *recording", 32);
  base::StoreBE16(b + CSeq::kWord550, 60);
  base::StoreBES64(b + CSeq::kClock592, MakeClock(7680000, 0));
  SeqParamBlock80::Init(reinterpret_cast<SeqParamBlock80*>(b + CSeq::kParamBlock80), 0, 0, 0, 0);
  auto* end = reinterpret_cast<CEv*>(b + 814);
  end->Init(1);
  end->SetClockWord(MakeClock(0x3FFFFFFF, 0xFFFF0000));
}

std::uint8_t* DefaultSeqHeader() {
  static const bool initialised = [] {
    ResetDefaultSeqHeader();
    return true;
  }();
  (void)initialised;
  return g_default_seq_header;
}

void InitDefaultSequence(std::uint8_t* block) {
  std::memcpy(block, DefaultSeqHeader(), kDefaultBlockSize);
  reinterpret_cast<CSeq*>(block)->SetLocalizedName("MIDI Region");
  auto* end = reinterpret_cast<CEv*>(block + 814);
  end->Init(1);
  end->SetClockWord(MakeClock(0x3FFFFFFF, 0xFFFF0000));
  end->SetStatus(0xF1);
}

}  // namespace pdx
