// The engine's constant data: every template built by the compiler must
// hold the bytes the run-time initialisers write, and copies of templates
// are independent of them.
#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"
#include "base/engine_state.h"
#include "song/sequence.h"
#include "song/static_data.h"
#include "song/tempo.h"

namespace pdx::testing {
namespace {

using base::LoadBES16;

void ExpectSameBytes(const CEv* a, const CEv* b, int parts) {
  for (int i = 0; i < parts; ++i) {
    EXPECT_EQ(std::memcmp(a[i].bytes, b[i].bytes, 16), 0)
        << "part " << i << ":\n  " << DumpEventBytes(&a[i]) << "\n  " << DumpEventBytes(&b[i]);
  }
}

TEST(EngineStaticData, NewEventTemplatesMatchTheEventBuilders) {
  struct Short {
    int part;
    std::uint8_t status, data1, data2;
  };
  const Short shorts[] = {
      {0, 0x00, 0, 0},    {1, 0x10, 0, 0},  {2, 0x20, 0, 0},  {3, 0x30, 0, 0},   {4, 0x40, 0, 0},
      {5, 0x50, 0, 0},    {6, 0x60, 0, 0},  {7, 0x70, 50, 0}, {8, 0x90, 60, 80}, {10, 0xA0, 64, 0},
      {11, 0xB0, 7, 127}, {12, 0xC0, 0, 0}, {13, 0xD0, 0, 0}, {14, 0xE0, 0, 64}, {15, 0xF0, 4, 0}};
  for (const Short& s : shorts) {
    CEv built[2];
    built[1].Init(1);  // so a status-0x60 builder never looks at a stray part
    built[0].MakeShortEvent(std::int64_t{0}, s.status, s.data1, s.data2, 1);
    SCOPED_TRACE(s.part);
    ExpectSameBytes(&kNewEventTemplates[static_cast<std::size_t>(s.part)], built, 1);
  }
  CEv length;
  length.InitLengthExt(kSixteenthClock, 0x80, 0);
  ExpectSameBytes(&kNewEventTemplates[9], &length, 1);
  CEv priv;
  priv.InitExtPart(Type_PrivateExtEv);
  priv.bytes[11] = 0x80;
  ExpectSameBytes(&kNewEventTemplates[16], &priv, 1);

  // A new note copied from the templates, before its creator places it.
  CEv note[2];
  std::memcpy(note, &kNewEventTemplates[kNoteTemplateIndex], sizeof note);
  EXPECT_TRUE(note[0].IsNote());
  EXPECT_EQ(note[0].GetData1(), 60);
  EXPECT_EQ(note[0].GetData2(), 80);
  EXPECT_EQ(note[0].GetLength(), kSixteenthClock);
  EXPECT_EQ(note[0].GetPosition(), 0);
  note[0].SetPosition(kSongStartClock);
  EXPECT_EQ(kNewEventTemplates[kNoteTemplateIndex].GetPosition(), 0) << "templates stay as built";
}

TEST(EngineStaticData, DefaultTempoEventsMatchTheTempoBuilder) {
  CEv built[4];
  MakeTempoEvent(&built[0], 0, kSongStartClock, 0, 1200000, 0);
  MakeTempoEvent(&built[2], 0, kEndClock, 0, 0, 0);
  ExpectSameBytes(kDefaultTempoEvents.data(), built, 4);
  EXPECT_EQ(TempoEventTempo(&kDefaultTempoEvents[0]), 1200000);
  EXPECT_EQ(kDefaultTempoEvents[0].GetPosition(), kSongStartClock);
  // The end event was built with tempo 0 and holds the clamped 50000.
  EXPECT_TRUE(kDefaultTempoEvents[2].IsEnd());
  EXPECT_EQ(TempoEventTempo(&kDefaultTempoEvents[2]), kMinTempo);
}

TEST(EngineStaticData, DefaultSignaturesAndPlaybackParameters) {
  const CEv* meter = kDefaultMeterEvent.data();
  EXPECT_EQ(meter[0].GetStatus(), 0x30);
  EXPECT_EQ(meter[0].GetPosition(), 0);
  EXPECT_EQ(meter[0].GetData1(), 4);
  EXPECT_EQ(meter[0].GetData2(), 2);
  EXPECT_EQ(LoadBES16(meter[1].bytes + 14), -10) << "ten 4/4 bars before the song start";
  EXPECT_EQ(meter[1].bytes[7], 0x30) << "byte 23";
  EXPECT_EQ(meter[2].bytes[11], 0) << "division index (byte 43)";
  for (int i = 1; i < 4; ++i) EXPECT_EQ(meter[i].GetExtType(), Type_PrivateExtEv);

  const CEv* key = kDefaultKeyEvent.data();
  EXPECT_EQ(key[0].GetStatus(), 0x32);
  EXPECT_EQ(key[0].GetData1(), 7) << "C major";
  EXPECT_EQ(key[1].GetExtType(), Type_PrivateExtEv);

  CEv reals;
  reals.InitRealsExt(0x86, 6, 0, 0, 0, 0, 0);
  ExpectSameBytes(&kDefaultRealsParts[0], &reals, 1);
  ExpectSameBytes(&kDefaultRealsParts[1], &reals, 1);

  SeqParamBlock80 block;
  SeqParamBlock80::Init(&block, -14, 0xFF, 0xFF, 0xFF);
  EXPECT_EQ(std::memcmp(kDefaultParamBlock80.data(), block.bytes, 80), 0);
}

TEST(EngineStaticData, LaunchAndTrackTemplates) {
  const CEv* midi = kMidiLaunchTemplate.data();
  EXPECT_TRUE(midi[0].IsMidiLaunch());
  EXPECT_EQ(midi[0].GetPosition(), kSongStartClock);
  EXPECT_EQ(midi[0].GetMB2(), 0u) << "launch word";
  EXPECT_EQ(LoadBES16(midi[1].bytes + 2), 1) << "track field";
  EXPECT_EQ(midi[0].GetLaunchObject(), 16);
  EXPECT_EQ(midi[0].GetRegionLength(), MakeClock(960, 0));
  EXPECT_EQ(midi[0].GetLaunchSeq(), 0);
  EXPECT_EQ(midi[3].GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(midi[3].bytes[6], 0xFF);
  EXPECT_EQ(midi[4].GetExtType(), Type_PrivateExtEv);

  const CEv* audio = kAudioLaunchTemplate.data();
  EXPECT_TRUE(audio[0].IsAudioLaunch());
  EXPECT_EQ(audio[0].GetPosition(), 0);
  EXPECT_EQ(audio[0].GetRegionLength(), kSixteenthClock);
  EXPECT_EQ(audio[0].GetLaunchSeq(), -1);
  EXPECT_EQ(audio[0].GetLaunchFileRef(), -1);
  EXPECT_EQ(audio[0].GetLaunchThirdWord(), -1);
  EXPECT_EQ(audio[0].GetLaunchObject(), -1);
  EXPECT_EQ(audio[2].GetExtType(), Type_AudioLaunch);
  EXPECT_EQ(audio[3].GetExtType(), Type_RealsExtEv);
  EXPECT_EQ(audio[4].GetExtType(), Type_LengthExtEv);
  const AudioLaunchTemplateRecord record;
  EXPECT_EQ(std::memcmp(record.launch.data(), audio, 80), 0);
  EXPECT_EQ(record.words[0] | record.words[1], 0);

  EXPECT_EQ(kTrackDefaultEvents[0].GetStatus(), 0xC0);
  EXPECT_EQ(kTrackDefaultEvents[2].GetData1(), 10);
  EXPECT_EQ(kTrackDefaultEvents[2].GetPosition(), kSongStartClock);
  EXPECT_EQ(kTrackDefaultEventList[1].GetExtType(), Type_TempoCurv);
  EXPECT_TRUE(kTrackDefaultEventList[2].IsEnd());
  EXPECT_TRUE(kSequencerEmptyList[1].IsEnd());
  EXPECT_FALSE(kSequencerEmptyList[0].IsEnd());
}

TEST(EngineStaticData, DefaultSequenceHeaderIsTheHeaderTheBuildersWrite) {
  ResetEngineState();
  // The header as the sequence record's own setters write it.
  std::uint8_t built[830] = {};
  auto* seq = reinterpret_cast<CSeq*>(built);
  seq->SetHeaderSize(814);
  seq->SetNameWithUnicode(" *recording", 32);
  base::StoreBE16(built + CSeq::kWord550, 60);
  base::StoreBES64(built + CSeq::kClock592, MakeClock(7680000, 0));
  SeqParamBlock80::Init(reinterpret_cast<SeqParamBlock80*>(built + CSeq::kParamBlock80), 0, 0, 0,
                        0);
  auto* end = reinterpret_cast<CEv*>(built + 814);
  end->Init(1);
  end->SetClockWord(MakeClock(0x3FFFFFFF, 0xFFFF0000));
  EXPECT_EQ(std::memcmp(kDefaultSeqHeaderTemplate.data(), built, 830), 0);

  // The engine's copy: start-up changes word 610, a reset restores it, and
  // a sequence initialised from it is a copy with its own name.
  base::StoreBE16(DefaultSeqHeader() + CSeq::kWord610, kDefaultSeqWord610);
  std::uint8_t block[830];
  InitDefaultSequence(block);
  EXPECT_EQ(base::LoadBE16(block + CSeq::kWord610), kDefaultSeqWord610);
  EXPECT_EQ(reinterpret_cast<CSeq*>(block)->GetUnicodeName(), u" MIDI Region");
  EXPECT_EQ(reinterpret_cast<CEv*>(block + 814)->GetStatus(), 0xF1);
  EXPECT_STREQ(reinterpret_cast<const char*>(DefaultSeqHeader() + 556), " *recording");
  ResetDefaultSeqHeader();
  EXPECT_EQ(std::memcmp(DefaultSeqHeader(), kDefaultSeqHeaderTemplate.data(), 830), 0);
}

TEST(EngineStaticData, ParameterBoxPositions) {
  struct Row {
    const char* title;
    std::int16_t position;
  };
  auto find = [](const auto& table, const char* title) -> int {
    for (const ParamBoxField& f : table)
      if (std::strcmp(f.title, title) == 0) return f.position;
    return -1;
  };
  const Row region[] = {{"Gate Time", 1}, {"Dynamics", 6}, {"Q-Swing", 10}, {"Delay", 22}};
  for (const Row& r : region) EXPECT_EQ(find(kRegionBoxFields, r.title), r.position) << r.title;
  EXPECT_EQ(kAudioRegionBoxFields[1].position, 14);
  EXPECT_EQ(kAudioRegionBoxFields[3].position, 15);
  EXPECT_EQ(kEnvObjectBoxFields[4].position, 693);
  EXPECT_EQ(kEnvObjectBoxFields.back().position, 676);
  EXPECT_EQ(find(kEnvObjectBox2Fields, "No HMT"), 896);
  EXPECT_EQ(find(kEventDefinitionBoxFields, "Status#Gbo"), 74);
}

}  // namespace
}  // namespace pdx::testing
