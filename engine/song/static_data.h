// The engine's process-wide values that exist before its first use: clock
// constants, template events and records that new song data is copied
// from, the field positions of the parameter boxes and the initial state of
// the engine's fixed records.
//
// Everything here is constant data built by the compiler (constexpr), so no
// value depends on the order in which the program's units are linked or
// initialised. The few values that start-up changes (the default sequence
// header's word at byte 610) are constant-initialised copies. Code that
// needs to change a template copies it first.
#pragma once

#include <array>
#include <cstdint>

#include "song/clock.h"
#include "song/constant_parts.h"
#include "song/event.h"
#include "song/sequence.h"

namespace pdx {

// --- clock constants (see also song/clock.h: end, last before end, end
//     less a bar, song start, one sixteenth) ---

// The song start less one quarter note.
inline constexpr std::int64_t kSongStartLessQuarterClock = MakeClock(37440, 0);
inline constexpr std::int64_t kFortyTicksClock = MakeClock(40, 0);
inline constexpr std::int64_t kTwoTicksClock = MakeClock(2, 0);
inline constexpr std::int64_t kFourTicksClock = MakeClock(4, 0);
// The audio recording's six lengths: a dotted quarter twice, a quarter, a
// dotted eighth, an eighth, zero.
inline constexpr std::array<std::int64_t, 6> kRecordingLengths{
    MakeClock(1440, 0), MakeClock(1440, 0), MakeClock(960, 0),
    MakeClock(720, 0),  MakeClock(480, 0),  MakeClock(0, 0)};
// The audio engine setup's two words that start at -1.
inline constexpr std::array<std::int32_t, 2> kAudioSetupInitialWords{-1, -1};

// --- new-event templates: entry n is part n, all at clock 0 ---
inline constexpr std::array<CEv, 17> kNewEventTemplates{{
    constant_parts::MainPart(0, 0x00),
    constant_parts::MainPart(0, 0x10),
    constant_parts::MainPart(0, 0x20),
    constant_parts::MainPart(0, 0x30),
    constant_parts::MainPart(0, 0x40),
    constant_parts::MainPart(0, 0x50),
    constant_parts::MainPart(0, 0x60),
    constant_parts::MainPart(0, 0x70, 50, 0),
    constant_parts::MainPart(0, 0x90, 60, 80),                // a note: pitch 60, velocity 80
    constant_parts::LengthExtPart(kSixteenthClock, 0x80, 0),  // ... one sixteenth long
    constant_parts::MainPart(0, 0xA0, 64, 0),
    constant_parts::MainPart(0, 0xB0, 7, 127),  // controller 7 at 127
    constant_parts::MainPart(0, 0xC0),
    constant_parts::MainPart(0, 0xD0),
    constant_parts::MainPart(0, 0xE0, 0, 64),  // pitch bend centre
    constant_parts::MainPart(0, 0xF0, 4, 0),
    [] {
      CEv e = constant_parts::ExtPart(Type_PrivateExtEv);
      e.bytes[11] = 0x80;
      return e;
    }(),
}};
// Index of the note template (its length part follows it).
inline constexpr int kNoteTemplateIndex = 8;

// The event editing commands' four cleared main parts and cleared clock.
inline constexpr std::array<CEv, 4> kClearedEditParts{};
inline constexpr std::int64_t kClearedEditClock = 0;

// --- tempo ---
// The default tempo events: at the song start with tempo 1200000, then the
// end event built with tempo 0, which the builder clamps to 50000. The
// first is the fallback tempo event of a song without tempo events.
inline constexpr std::int32_t kDefaultTempo = 1200000;
inline constexpr std::array<CEv, 4> kDefaultTempoEvents = [] {
  const auto first = constant_parts::TempoEvent(kSongStartClock, 0, kDefaultTempo);
  const auto end = constant_parts::TempoEvent(kEndClock, 0, 0);
  return std::array<CEv, 4>{first[0], first[1], end[0], end[1]};
}();

// --- signatures ---
// The default meter: 4/4 at position 0 with bar number -10 (ten 4/4 bars
// before the song start), division index 0, and a fourth, cleared part.
inline constexpr std::array<CEv, 4> kDefaultMeterEvent = [] {
  std::array<CEv, 4> m{
      constant_parts::MainPart(0, 0x30, 4, 2), constant_parts::ExtPart(Type_PrivateExtEv),
      constant_parts::ExtPart(Type_PrivateExtEv), constant_parts::ExtPart(Type_PrivateExtEv)};
  m[1].bytes[7] = 0x30;
  constant_parts::Put16(m[1].bytes + 14, static_cast<std::uint16_t>(-10));
  return m;
}();
// The default key: C major (key code 7) at position 0.
inline constexpr std::array<CEv, 2> kDefaultKeyEvent{
    {constant_parts::MainPart(0, 0x32, 7, 0), constant_parts::ExtPart(Type_PrivateExtEv)}};

// --- default playback parameters ---
// Two Type_RealsExtEv parts: byte 6 = 0x86, byte 1 = 6, length 0.
inline constexpr std::array<CEv, 2> kDefaultRealsParts{
    {constant_parts::RealsExtPart(0x86, 6), constant_parts::RealsExtPart(0x86, 6)}};

// SeqParamBlock80::Init (value, a, b, c) as constant data.
constexpr std::array<std::uint8_t, 80> MakeParamBlock80(std::int16_t value, std::uint8_t a,
                                                        std::uint8_t b, std::uint8_t c) {
  std::array<std::uint8_t, 80> block{};
  constant_parts::Put16(block.data(), static_cast<std::uint16_t>(value));
  block[34] = a;
  block[33] = b;
  block[35] = c;
  const CEv reals = constant_parts::RealsExtPart(0x86, 6);
  for (int i = 0; i < 16; ++i) block[static_cast<std::size_t>(36 + i)] = reals.bytes[i];
  return block;
}
// The default 80-byte parameter block: value -14, bytes a, b, c = 0xFF.
inline constexpr std::array<std::uint8_t, 80> kDefaultParamBlock80 =
    MakeParamBlock80(-14, 0xFF, 0xFF, 0xFF);

// --- launch templates ---
// A MIDI region at the song start, one quarter note long, on track 1,
// object word 16, launching sequence 0.
inline constexpr std::array<CEv, 5> kMidiLaunchTemplate = [] {
  std::array<CEv, 5> l{
      constant_parts::MainPart(kSongStartClock, 0x20), constant_parts::ExtPart(Type_PrivateExtEv),
      constant_parts::ExtPart(Type_PrivateExtEv), constant_parts::RealsExtPart(0xFF),
      constant_parts::ExtPart(Type_PrivateExtEv)};
  constant_parts::Put16(l[1].bytes + 2, 1);   // track field
  constant_parts::Put32(l[1].bytes + 4, 16);  // object word
  constant_parts::PutLength(l[1], MakeClock(960, 0));
  return l;
}();

// An audio-region launch as CEv::InitAudioLaunch makes it: clock 0, length
// 240:0, launch word, track 0, object, sequence, file and third word -1.
inline constexpr std::array<CEv, 5> kAudioLaunchTemplate = [] {
  std::array<CEv, 5> l{
      constant_parts::MainPart(0, 0x24), constant_parts::ExtPart(Type_PrivateExtEv),
      constant_parts::ExtPart(Type_AudioLaunch), constant_parts::ExtPart(Type_RealsExtEv),
      constant_parts::ExtPart(Type_LengthExtEv)};
  constant_parts::Put32(l[0].bytes + 12, 0xFFFFFFFFu);  // launch word
  constant_parts::Put32(l[1].bytes + 4, 0xFFFFFFFFu);   // object word
  constant_parts::PutLength(l[1], kSixteenthClock);
  for (int i = 4; i < 16; ++i) l[2].bytes[i] = 0xFF;  // sequence, file, third word
  return l;
}();
// The MIDI instrument objects' record behind its leading fields: the audio
// launch template and two words 0.
struct AudioLaunchTemplateRecord {
  std::array<CEv, 5> launch = kAudioLaunchTemplate;
  std::array<std::int32_t, 2> words{0, 0};
};

// --- track defaults ---
// Three events at the song start: a program change (data 1 = 0xC0), volume
// 0 and pan 0.
inline constexpr std::array<CEv, 3> kTrackDefaultEvents{{
    constant_parts::MainPart(kSongStartClock, 0xC0, 0xC0, 0),
    constant_parts::MainPart(kSongStartClock, 0xB0, 7, 0),
    constant_parts::MainPart(kSongStartClock, 0xB0, 10, 0),
}};
// A one-event list: controller 7 at value 7 with a Type_TempoCurv part,
// ended by the end marker.
inline constexpr std::array<CEv, 3> kTrackDefaultEventList{{
    constant_parts::MainPart(0, 0xB0, 7, 7),
    constant_parts::ExtPart(Type_TempoCurv),
    constant_parts::EndPart(kEndClock),
}};
inline constexpr std::array<std::int32_t, 2> kTrackDefaultWords{0x7FFFFFFF, 0x7FFFFFFF};

// --- empty event lists ---
// The sequencer engine's two-event list: a cleared main part at clock 0 and
// one at the end position. (The global empty event list is EmptyEventList.)
inline constexpr std::array<CEv, 2> kSequencerEmptyList{
    {constant_parts::EndPart(0), constant_parts::EndPart(kEndClock)}};

// --- the default sequence header ---
// The 830-byte default block: an 814-byte sequence header named
// " *recording" and an end event at 0x3FFFFFFF:FFFF0000 with status 0.
inline constexpr std::array<std::uint8_t, 830> kDefaultSeqHeaderTemplate = [] {
  std::array<std::uint8_t, 830> b{};
  constant_parts::Put16(b.data(), 814);
  constexpr char kName[] = " *recording";
  constexpr int kLength = sizeof kName - 1;
  constant_parts::Put16(b.data() + CSeq::kUnicodeName, kLength);
  for (int i = 0; i < kLength; ++i) {
    constant_parts::Put16(b.data() + CSeq::kUnicodeName + 2 + 2 * i,
                          static_cast<std::uint16_t>(kName[i]));
    b[static_cast<std::size_t>(CSeq::kNameLead + i)] = static_cast<std::uint8_t>(kName[i]);
  }
  constant_parts::Put16(b.data() + CSeq::kWord550, 60);
  constant_parts::Put32(b.data() + CSeq::kClock592, 7680000);  // 2000 bars of 4/4
  const auto params = MakeParamBlock80(0, 0, 0, 0);
  for (std::size_t i = 0; i < params.size(); ++i) b[CSeq::kParamBlock80 + i] = params[i];
  const CEv end = constant_parts::EndPart(MakeClock(0x3FFFFFFF, 0xFFFF0000));
  for (int i = 0; i < 16; ++i) b[static_cast<std::size_t>(814 + i)] = end.bytes[i];
  return b;
}();
// The engine's copy of the default block. Sequencer start-up sets its word
// at byte 610; everything else reads it.
std::uint8_t* DefaultSeqHeader();
// Writes the default block's values again.
void ResetDefaultSeqHeader();
// The value sequencer start-up gives the word at byte 610.
inline constexpr std::uint16_t kDefaultSeqWord610 = 21504;

// Initialises an 830-byte default sequence at the block: the default
// header, the name "MIDI Region", then the end event (status 0xF1).
void InitDefaultSequence(std::uint8_t* block);

// --- default song objects ---
class CTuning;
// The default tuning (made on first use, kept to the end of the process).
// The default song-objects container is DefaultSongObjects().
const CTuning& DefaultTuning();

// --- parameter-box field positions ---
// The position of a row's field within the record its box edits.
struct ParamBoxField {
  const char* title;
  std::int16_t position;
};
// The region box (positions within the 80-byte parameter block of a MIDI
// region's sequence). The audio region box gives its rows "Gate Time",
// "Transposition", "Velocity" and "Dynamics" the same positions.
inline constexpr std::array<ParamBoxField, 11> kRegionBoxFields{{
    {"Gate Time", 1},
    {"Transposition", 2},
    {"Velocity", 3},
    {"Dynamics", 6},
    {"Q-Swing", 10},
    {"Q-Flam", 12},
    {"Q-Strength", 14},
    {"Q-Range", 16},
    {"Q-Velocity", 18},
    {"Q-Length", 20},
    {"Delay", 22},
}};
// Further rows of the audio region box, in table order.
inline constexpr std::array<ParamBoxField, 4> kAudioRegionBoxFields{{
    {"Fade In#Kfa", 0},
    {"Curve", 14},
    {"Fade", 4},
    {"Curve", 15},
}};
// Rows that carry the static position 7 ("Loop" once in the region box and
// twice in the audio box, "Clip Length" and "Follow Tempo").
inline constexpr std::int16_t kStaticBoxFieldPosition = 7;
// Environment object boxes (positions within the environment object
// record), in table order.
inline constexpr std::array<ParamBoxField, 19> kEnvObjectBoxFields{{
    {"No Reset", 676},      {"Output", 677},   {"Channel", 677},  {"-1-", 681},
    {"Input#Gox", 693},     {"Channel", 693},  {"-1-", 697},      {"Channel", 693},
    {"Note#GHd", 697},      {"Velocity", 698}, {"Channel", 741},  {"Note#GHd", 745},
    {"Velocity", 746},      {"Channel", 789},  {"Note#GHd", 793}, {"Velocity", 794},
    {"Transposition", 674}, {"Velocity", 675}, {"No Reset", 676},
}};
inline constexpr std::array<ParamBoxField, 4> kEnvObjectBox2Fields{{
    {"Transposition", 894},
    {"Velocity", 895},
    {"No HMT", 896},
    {"No Reset", 896},
}};
// The event definition box (positions within the event definition record).
inline constexpr std::array<ParamBoxField, 8> kEventDefinitionBoxFields{{
    {"Grid", 2},
    {"Channel", 16},
    {"Pen Width", 18},
    {"Style", 19},
    {"Delay", 22},
    {"Length#Cdb", 34},
    {"Status#Gbo", 74},
    {"-1-", 75},
}};

// --- initial state of the engine's fixed records ---
// Sizes of the records their owners keep; every part starts as a cleared
// main part at clock 0 (all bytes 0) unless a record below says otherwise.
inline constexpr int kAudioUnitSlotGroups = 8;
inline constexpr int kAudioUnitSlotsPerGroup = 16;
inline constexpr int kHostInterfaceEventParts = 50;
inline constexpr int kEngineStateEventParts = 6;
inline constexpr int kRecordingEventArrayParts = 17;
inline constexpr int kMidiEventRingSlots = 16000;
inline constexpr int kMidiEventRingTailParts = 4;
inline constexpr int kSecondEventBufferParts = 100;
inline constexpr int kSecondEventBufferTailParts = 4;
inline constexpr int kAutomationWriteTableEntries = 202;
inline constexpr int kScorePaletteEvents = 24;
inline constexpr int kScoreFontRecords = 128;
inline constexpr int kAudioEngineCoreTables = 8;

// A slot of the Audio Unit hosting routines' table: a word -1, a word 0
// and a cleared record.
struct AudioUnitSlotHead {
  std::int32_t word0 = -1;
  std::int32_t word1 = 0;
};
// The recording state record: three cleared main parts, then an extension
// part of type 136.
inline constexpr std::array<CEv, 4> kRecordingStateRecord{
    {CEv{}, CEv{}, CEv{}, constant_parts::ExtPart(Type_PrivateExtEv)}};
// The sequencer record: block size 680, four 16-bit fields set to 1, one
// byte field set to 13 and an empty Unicode name.
struct SequencerRecordInit {
  std::int32_t blockSize = 680;
  std::array<std::int16_t, 4> fields{1, 1, 1, 1};
  std::uint8_t byteField = 13;
};
// The MIDI instrument objects' record: first word 1, the next two 0.
inline constexpr std::array<std::int32_t, 3> kMidiInstrumentRecordWords{1, 0, 0};
// The default score item list: one item that ends the list (length 0, two
// bytes 0, two clocks at the song start, two 16-bit values 0).
struct RangeRecordInit {
  std::int16_t length = 0;
  std::uint8_t b0 = 0;
  std::uint8_t b1 = 0;
  std::int64_t first = kSongStartClock;
  std::int64_t second = kSongStartClock;
  std::int16_t v0 = 0;
  std::int16_t v1 = 0;
};
// The clock behind the score font records.
inline constexpr std::int64_t kScoreFontRecordsEndClock = kEndClock;

}  // namespace pdx
