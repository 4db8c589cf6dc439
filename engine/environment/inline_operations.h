// Small operations of the environment, event and drawing types that the
// environment, audio configuration and mixer code share. Each is a few
// statements; the classes they belong to live with their owners.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "environment/audio_config_records.h"

namespace pdx {

struct CEv;
struct CSeq;
struct CInstCommon;

// --- environment objects and configuration nodes ---

// Prepares an object record (at least 954 bytes) as a channel strip object:
// header cleared, block size 954, type 17, and its display state from 892
// to the end of the block cleared.
void InitChannelStripRecord(std::uint8_t* record);
// Marks the configuration node of an object (of the kind, or of the kind
// with bit 3 toggled; a negative kind matches any), and for a stereo node
// its two mono nodes; the last node marked or looked at.
SAUCONFNODE* MarkObjectNodes(std::int32_t reference, std::int32_t kind);

// --- events and records ---

// The entry of the song's audio-file table of a reference (a multiple of 4
// up to 0x7FFC), null otherwise or without a song.
std::uint8_t* GetAudioFileEntry(std::int32_t reference);
// Replaces the low 22 bits of the 32-bit word by the value.
void SetField22(std::uint8_t* word, std::uint32_t value);
// Replaces the low 3 bits of byte 4 of the event's second extension part
// (32 bytes behind its start); nothing when the event has no such part.
void SetExtensionLow3(CEv* event, std::uint8_t value);
// Makes the first part of the record an audio launch and clears the words
// at offsets 132 and 136 of the record when it holds them.
void InitAudioLaunchEvent(std::span<std::uint8_t> record);
// A launch of kind 36 with status byte 0xF0 at the clock (further fields
// none) with the audio launch's extension parts (five parts).
void InitLaunchParts(CEv* event, std::int32_t clock_high, std::uint32_t clock_low);
// Makes an extension part a system-exclusive part (type 0x88) without data.
void InitSysExEvent(CEv* part);
// The launched sequence of a MIDI region launch (kind 1), else null.
CSeq* LaunchTarget(const CEv* event);
// The 64-bit sum of two positions given as four 16-bit halves each, most
// significant half first.
void AddPositions(std::uint16_t (&out)[4], const std::uint16_t (&a)[4],
                  const std::uint16_t (&b)[4]);
// Copies a name (at most 127 bytes) into an undo history entry's name field
// (byte 38), clears the byte behind it (166) and stores the name's Unicode
// form (at most 255 units) at byte 178. The entry holds at least 690 bytes.
void SetRecordName(std::uint8_t* record, const char* name);
inline constexpr int kRecordNameField = 38;
inline constexpr int kRecordNameBytes = 128;
inline constexpr int kRecordNameFlag = 166;
inline constexpr int kRecordUnicodeName = 178;

// --- mixer strip lists ---
struct MixerStripList {
  std::uint8_t dirty = 1;
  std::int32_t first_word = 0;
  std::int32_t second_word = 0;
  std::vector<std::int32_t> strips;
  std::vector<std::int32_t> widths;
};
void InitMixerStripList(MixerStripList& list);
void FreeMixerStripList(MixerStripList& list);

// --- drawing ---

// A colour record of four words (red, green, blue, alpha).
struct ColourRecord {
  float red = 0, green = 0, blue = 0, alpha = 1.0f;
};
// The window context's two colours, saved and restored by WithColours.
struct ColourPair {
  ColourRecord foreground;
  ColourRecord background;
};
// What the drawing layer gives the operations below (the drawing code
// installs it; without it colours are black and every set succeeds).
struct DrawingServices {
  // installed by score drawing and fonts
  std::function<bool(ColourRecord*)> CurrentColour;
  std::function<ColourPair()> WindowColours;
  std::function<bool(const ColourRecord&)> SetForeground;
  std::function<bool(const ColourRecord&)> SetBackground;
  // Drawing contexts: the current one (0 none), making one current,
  // releasing one, and redrawing window parts.
  std::function<std::int32_t()> CurrentContext;
  std::function<void(std::int32_t context)> SetContext;
  std::function<bool(std::int32_t context)> ContextExists;
  std::function<void(std::int32_t context)> ReleaseContext;
  // installed by the engine window toolkit
  std::function<void(std::int32_t parts)> RedrawWindowParts;
  // The engine's two redraw counters.
  std::function<std::pair<std::int32_t, std::int32_t>()> RedrawCounters;
};
DrawingServices& InlineDrawingServices();

// Clears the record to (0, 0, 0, 1.0) and fills it with the current
// drawing colour.
void SaveColour(ColourRecord* record);
// Saves the window context's colours into the pair, sets the foreground,
// then the background; restores the foreground when the background
// cannot be set. False when a colour could not be set.
bool WithColours(ColourPair* saved, const ColourRecord& foreground, const ColourRecord& background);

// The overlay drawing items: scale 1.0 and visible on construction.
class COverlayItem {
 public:
  COverlayItem() = default;
  virtual ~COverlayItem() = default;
  double scale() const { return scale_; }
  bool visible() const { return visible_ != 0; }

 protected:
  double scale_ = 1.0;
  std::uint8_t visible_ = 1;
};
class COverlayImageItem : public COverlayItem {
 public:
  COverlayImageItem() = default;
  ~COverlayImageItem() override = default;
};
class COverlayTextItem : public COverlayItem {
 public:
  COverlayTextItem() = default;
  ~COverlayTextItem() override = default;
};

// Holds a drawing context: released on destruction when it still exists.
class DrawingContextHolder {
 public:
  explicit DrawingContextHolder(std::int32_t context) : context_(context) {}
  virtual ~DrawingContextHolder();
  DrawingContextHolder(const DrawingContextHolder&) = delete;
  DrawingContextHolder& operator=(const DrawingContextHolder&) = delete;
  std::int32_t context() const { return context_; }

 protected:
  std::int32_t context_;
};
// Restores drawing context 0 on destruction, redraws the window parts 1280
// when the engine's two redraw counters are equal, then releases its own
// context.
class WindowDrawingContextHolder : public DrawingContextHolder {
 public:
  explicit WindowDrawingContextHolder(std::int32_t context) : DrawingContextHolder(context) {}
  ~WindowDrawingContextHolder() override;
};

}  // namespace pdx
