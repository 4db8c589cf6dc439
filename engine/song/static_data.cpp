#include "song/static_data.h"

#include <cstring>

#include "song/song.h"
#include "song/tuning.h"

namespace pdx {

namespace {

static_assert(kDefaultSeqHeaderTemplate.size() == kDefaultBlockSize);

// Constant-initialised from the template: valid before any code runs.
constinit std::array<std::uint8_t, 830> g_default_seq_header = kDefaultSeqHeaderTemplate;

}  // namespace

void ResetDefaultSeqHeader() {
  g_default_seq_header = kDefaultSeqHeaderTemplate;
}

std::uint8_t* DefaultSeqHeader() {
  return g_default_seq_header.data();
}

const CTuning& DefaultTuning() {
  static const CTuning tuning;
  return tuning;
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
