// Key and time signatures. Meters, keys and signature values are events of
// a signature list: an event list in the song's table of signature lists.
// Reference 0 is the song's own list; a folder sequence names its list by
// the reference at byte 600 of its record. Every change of meters or keys
// ends with NormalizeSignatures, which keeps meters on bar lines and their
// bar numbers consistent; editors read signatures only through
// GetSignatureContext or the current-meter record.
//
// Meter (status 0x30, three parts, a fourth when display flag bit 2 is set):
//   byte 11 bits 0-6 numerator (1-127, bit 7 kept); byte 12 bits 0-2 the
//   denominator index; byte 23 = 0x30; bytes 24-29 the requested position
//   (normalising snaps from there); bytes 30-31 the bar number (signed);
//   byte 41 display flags (bit 0 hidden in the score, bit 1 shown as a
//   symbol, bit 2 a fourth part follows); byte 43 the division index
//   (0: the song's division setting).
// Key (status 0x32, two parts): byte 11 bits 0-6 the key code (bits 0-3
//   sharps + 7, bit 4 minor), byte 12 a second value.
// Signature value (status 0x70, one part): bytes 10-11 the kind (56 for a
//   value of 0 or more, 76 for a negative one), byte 12 the signed value.
//
// Bars are numbered from the song start: the bar at tick 38400 is bar 0.
// All operations work on the current song and run on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/clock.h"
#include "song/event.h"

namespace pdx {

class CSong;

// --- tables ---

// Beat lengths in ticks by denominator index (1, 2, 4, ... 64).
inline constexpr std::array<std::int32_t, 7> BeatLengthTable{3840, 1920, 960, 480, 240, 120, 60};
inline constexpr std::array<std::int32_t, 7> kDenominatorValues{1, 2, 4, 8, 16, 32, 64};
// The song's division value by its division setting (song byte 240).
inline constexpr std::array<std::int32_t, 12> kDivisionValues{1,  2,  3,  4,  6,  8,
                                                              12, 16, 24, 32, 48, 64};
inline constexpr int kSongDivisionSettingByte = 240;
// The key names, two characters a key code (7 "C " major, 23 "A " minor).
inline constexpr char kKeyNameTable[] =
    "CbGbDbAbEbBbF C G D A E B F#C#??AbEbBbF C G D A E B F#C#G#D#A#??";
inline constexpr std::uint8_t kCMajorKey = 7;

// Value-event kinds.
inline constexpr std::int16_t kSignatureValueKindPositive = 56;
inline constexpr std::int16_t kSignatureValueKindNegative = 76;

// Display flags of a meter.
inline constexpr std::uint8_t kMeterHidden = 0x01;
inline constexpr std::uint8_t kMeterAsSymbol = 0x02;
inline constexpr std::uint8_t kMeterFourthPart = 0x04;

// Window messages posted after a change.
inline constexpr std::int32_t kSignaturesChangedMessage = 272;
inline constexpr std::int32_t kSignatureValueChangedMessage = 279;

// Alert texts.
inline constexpr const char* kCouldNotAddSignatureAlert =
    "[1][Could not add Key Signature][Cancel]";
inline constexpr const char* kIllegalSignature1Alert = "[1][Illegal signature(1)][Cancel]";
inline constexpr const char* kIllegalSignature2Alert = "[1][Illegal signature(2)][Cancel]";
inline constexpr const char* kAddFillerMeterAlert =
    "[1][Do you want to add a %ld/%ld Signature Change to preserve following Time "
    "Signatures?][Add|No]";

// --- event fields ---

// A main part with status 0x30 / 0x32.
bool IsMeterEvent(const CEv* event) noexcept;
bool IsKeySignatureEvent(const CEv* event) noexcept;
// A main part with status 0x70 (a signature value).
bool IsSignatureValueEvent(const CEv* event) noexcept;

std::int32_t MeterNumerator(const CEv* meter) noexcept;
std::int32_t MeterDenominatorIndex(const CEv* meter) noexcept;
std::int64_t MeterRequestedPosition(const CEv* meter) noexcept;
void SetMeterRequestedPosition(CEv* meter, std::int64_t position) noexcept;
std::int16_t MeterBarNumber(const CEv* meter) noexcept;
void SetMeterBarNumber(CEv* meter, std::int16_t bar) noexcept;
std::uint8_t MeterDisplayFlags(const CEv* meter) noexcept;
std::uint8_t MeterDivisionIndex(const CEv* meter) noexcept;
// Bar length in ticks (numerator x beat length; 0 for numerator 0).
std::int32_t MeterBarTicks(const CEv* meter) noexcept;
std::uint8_t KeyCode(const CEv* key) noexcept;
std::int16_t SignatureValueKind(const CEv* value) noexcept;
std::int8_t SignatureValue(const CEv* value) noexcept;

// The beat length of a denominator index (indexes above 6 read as 6).
std::int32_t BeatLengthOf(std::int32_t denominator_index) noexcept;
// The song's division setting, value (1/n notes) and length in ticks.
std::int32_t SongDivisionSetting(const CSong* song) noexcept;
std::int32_t SongDivisionValue(const CSong* song) noexcept;
std::int32_t SongDivisionLength(const CSong* song) noexcept;
// The length of a meter division index: BeatLengthTable for indexes 1-6;
// index 0 takes the song's division setting the same way, and a setting
// (or index) beyond the table the song's own division length.
std::int32_t DivisionLengthOf(std::int32_t division_index, const CSong* song) noexcept;
// The pulse of a meter: 1440, 960 or 480 ticks for eighths, else 960.
std::int32_t PulseLength(std::int32_t numerator, std::int32_t denominator_index) noexcept;

// The signature list of a reference in the current song (null: none).
CEv* SignatureListEvents(std::int32_t ref) noexcept;
// The distance between positions inside a sequence and song positions:
// the positions of the launches that place it, less the song start, over
// every folder level (0 for the root folder and unplaced sequences).
std::int64_t SequenceStartOffset(std::int32_t seq_ref) noexcept;

// --- the signature context ---

struct SignatureContext {
  // The meter in force.
  std::int64_t meterPosition = 0;     // relative to the looked-up sequence
  std::int64_t meterAbsPosition = 0;  // in the signature list
  std::uint8_t numerator = 4;
  std::uint8_t denominatorIndex = 2;
  std::int64_t beatLength = 0;  // all lengths: 64-bit clocks
  std::int64_t barLength = 0;
  std::int64_t divisionLength = 0;
  std::int64_t pulseLength = 0;
  std::int16_t barNumber = 0;
  const CEv* meter = nullptr;  // the default meter when the list has none
  std::uint8_t displayFlags = 0;
  // The key in force (the default C major when none: key stays null).
  std::uint8_t keyCode = kCMajorKey;
  std::uint8_t keySecond = 0;
  std::int64_t keyPosition = 0;
  CEv* key = nullptr;
  // What follows the looked-up position (0x3FFFFFFF ticks when nothing).
  std::int64_t nextMeterPosition = kEndClock;
  std::int64_t nextMeterAbsPosition = kEndClock;
  std::int64_t nextKeyPosition = kEndClock;
  std::int64_t nextKeyAbsPosition = kEndClock;
  std::int64_t nextSignaturePosition = kEndClock;
  // The last value events of kind 56 and 76.
  std::int8_t value56 = 0;
  std::int64_t value56Position = 0;
  CEv* value56Event = nullptr;
  std::int64_t value76Position = 0;
  CEv* value76Event = nullptr;
};

// Result bits of GetSignatureContext.
inline constexpr std::int32_t kContextAtMeter = 4;
inline constexpr std::int32_t kContextAtKey = 2;
inline constexpr std::int32_t kContextAtValue56 = 16;

// Sequence selectors of GetSignatureContext.
inline constexpr std::int32_t kSongSignatures = -1;
inline constexpr std::int32_t kPlayingSongSignatures = -2;

// The signatures in force at a position (or, for a negative position, at
// the bar whose number is its negation) in a sequence's signature list: a
// sequence reference of the current song, kSongSignatures for the song's
// own list, or kPlayingSongSignatures for the list of the playing song's
// current sequence. The position comes back as the song position looked
// up (for a bar query: the bar number).
std::int32_t GetSignatureContext(std::int64_t* position, std::int32_t sequence,
                                 SignatureContext* context);

// --- changing signatures ---

// Adds a meter at a position; a meter exactly there (or, before the song
// start, the meter in force there) is replaced. The new meter, or null
// when there is no list, the numerator is outside 1-127 or normalising
// removed it as redundant.
CEv* AddMeter(std::int32_t ref, std::int64_t position, std::int32_t numerator,
              std::int32_t denominator_index, std::int32_t division_index, std::int32_t flags,
              bool redraw);
// As AddMeter with flag bit 2 removed, and the new meter selected as asked.
CEv* AddMeterSelected(std::int32_t ref, std::int64_t position, std::int32_t numerator,
                      std::int32_t denominator_index, std::int32_t division_index,
                      std::int32_t flags, bool redraw, bool select);
// Adds a key signature; at or before the song start it replaces every key
// up to tick 38400 and lies at position 0. Null as for AddMeter.
CEv* AddKeySignature(std::int32_t ref, std::int64_t position, std::int32_t key, bool redraw,
                     bool select);
// Sets (or makes) the value event of the value's kind at the position.
CEv* SetSignatureValue(std::int32_t ref, std::int64_t position, std::int32_t value, bool redraw);
// Sorts (unless keep), snaps meters to the bar grid and numbers the bars,
// drops redundant meters, keys (when asked) and kind-56 values; 1 when the
// list has a meter.
std::int32_t NormalizeSignatures(std::int32_t ref, bool keep, bool remove_redundant_keys);
// Deletes the selected signatures; a selected first meter and first key
// are reset to 4/4 at the song start and C major instead. 1 when anything
// changed.
std::int32_t DeleteSelectedSignatures(std::int32_t table, std::int32_t ref, bool redraw);
// A new list for the song: 4/4 at the song start and C major.
void ResetSignatures();
// Moves every signature at or after `from` by `length` and normalises.
void ShiftSignatures(std::int32_t ref, std::int64_t from, std::int64_t length);
// The arrangement's insert-time and cut-time commands.
void InsertSignatureTime(std::int32_t ref, std::int64_t from, std::int64_t to, bool redraw);
void CutSignatureTime(std::int32_t ref, std::int64_t from, std::int64_t to, bool redraw);
// Offers a filler meter (numerator / denominator value) at the position.
void AskAddFillerMeter(std::int64_t position, std::int32_t numerator,
                       std::int32_t denominator_index);
// The denominator index from `first` upward (while the denominator value
// is below the limit) whose note length divides the length best.
std::int32_t FindFillerDenominator(std::int64_t length, std::int32_t first,
                                   std::int32_t limit) noexcept;

// --- the current-meter record ---

struct CurrentMeterRecord {
  const CEv* meter = nullptr;
  std::int16_t beatLength = 960;
  std::int16_t barLength = 3840;
  std::int16_t barNumber = 0;
  std::int64_t positionFromSongStart = 0;  // the meter's position - 38400 ticks
  std::int16_t divisionLength = 240;       // of the song's division setting
  std::int32_t fractionValue = 0;          // the meter's sub-tick fraction / 1000
};
void SetCurrentMeterByBar(std::int32_t bar);
void SetCurrentMeter(std::int64_t position);
void SetCurrentMeter(std::int64_t position, std::int32_t sequence);

// --- score helpers ---

// The two characters of a key code's cell ("??" for codes that are no key).
std::string KeyName(std::int32_t key_code);
// The cell of the score's current key.
std::string CurrentKeyName();

// Glyph codes of the score font.
inline constexpr std::int32_t kGlyphFlat = 1025;
inline constexpr std::int32_t kGlyphNatural = 1026;
inline constexpr std::int32_t kGlyphSharp = 1027;
inline constexpr std::int32_t kGlyphDigitZero = 1280;
inline constexpr std::int32_t kGlyphCommonTime = 1290;
inline constexpr std::int32_t kGlyphCutTime = 1291;
inline constexpr std::int32_t kGlyphPlus = 1292;

struct ScoreGlyph {
  std::int32_t glyph;
  std::int32_t x;  // staff units from the signature's start (scaled)
  std::int32_t y;  // drawing y
};
struct KeySignatureLayout {
  std::int32_t naturals = 0;
  std::int32_t widthWithout = 0;   // without the cancelling naturals
  std::int32_t widthWith = 0;      // with them
  std::vector<ScoreGlyph> glyphs;  // naturals first, then the new key's signs
};
struct KeySignatureStyle {
  std::int32_t clef = 0;           // clef index 0-9 (others draw nothing)
  bool hideKeySignatures = false;  // the score hides key signatures
  bool suppressNaturals = false;   // the setting that suppresses cancelling naturals
  std::int32_t staffSize = 8;      // widths scale by staff size / 8
  std::int32_t naturalWidth = 0;
  std::int32_t flatWidth = 0;
  std::int32_t sharpWidth = 0;
  std::int32_t lineSpacing = 0;
  std::int32_t y = 0;  // the staff's top
};
// The widths and signs of a key signature following the previous key.
KeySignatureLayout LayoutKeySignature(std::int32_t key_code, std::int32_t previous_key_code,
                                      const KeySignatureStyle& style);

struct TimeSignatureLayout {
  std::int32_t width = 0;   // staff units; 0 when not shown
  std::int32_t symbol = 0;  // a single glyph (common or cut time), or 0
  std::vector<std::int32_t> numeratorGlyphs;
  std::vector<std::int32_t> denominatorGlyphs;
};
TimeSignatureLayout LayoutTimeSignature(const CEv* meter);

// Opens the signature dialog for the selected key or meter of the song's
// own list; for a meter, with the toggle modifier held, flips its hidden
// flag instead and redraws. 1 when a signature was found.
std::int32_t OpenSignatureDialog();
// The modifier that toggles a meter's visibility (the option key).
inline constexpr std::int32_t kSignatureToggleModifier = 0x0800;

}  // namespace pdx
