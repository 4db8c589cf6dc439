// Walking and searching event lists. Editing code never indexes events: it
// walks them with an iterator that always rests on a main part or on the
// end marker, or asks one of the linear searches below. Every search is a
// single forward pass over the 16-byte parts, allocates nothing and stops
// at the end marker; a search that finds nothing gives null (or 0, -1).
//
// Unless a search says otherwise it first skips extension parts at its
// start and gives null for a null list. Track filters compare with the
// launch's signed 16-bit track field (bytes 18-19 of the launch); several
// searches take their track argument negated: they match when the negated
// field equals the argument.
#pragma once

#include <cstdint>

#include "song/clock.h"
#include "song/event.h"
#include "song/sequence.h"

namespace pdx {

class CSong;
struct CInstCommon;

// --- iterators ---

// One pointer to a 16-byte part; after construction and after every step
// it points at a main part or at the end marker (or stays null).
class CEvIter {
 public:
  CEvIter() = default;
  // Stores the pointer and skips extension parts.
  explicit CEvIter(CEv* ev) noexcept : ev_(ev) { SkipExt(); }

  CEv* Get() const noexcept { return ev_; }
  CEv& operator*() const noexcept { return *ev_; }
  CEv* operator->() const noexcept { return ev_; }
  explicit operator bool() const noexcept { return ev_ != nullptr; }
  bool AtEnd() const noexcept { return ev_ == nullptr || ev_->IsEnd(); }

  // Steps to the next main part; at the end marker it stays there.
  void Next() noexcept;
  // While not null, not the end marker and an extension part: step.
  void SkipExt() noexcept;
  // The current part has the Ext flag.
  bool IsExt() const noexcept { return ev_ != nullptr && ev_->IsExt(); }
  // Unless at the end marker, steps on to the next launch (status family
  // 0x20) or the end marker; returns the current pointer.
  CEv* NextLaunch() noexcept;

 private:
  CEv* ev_ = nullptr;
};

// The second iterator class: the same behaviour.
class CEvIter2 : public CEvIter {
 public:
  using CEvIter::CEvIter;
};

// Builds an iterator on *event and stores the result of NextLaunch back.
void AdvanceToNextLaunch(CEv** event) noexcept;

// --- small readers the searches share ---

// The launch's signed 16-bit track field (bytes 18-19).
std::int16_t GetLaunchTrackField(const CEv* launch) noexcept;
// The identifier of an event's Type_Magic part (its signed 16-bit value at
// part bytes 2-3 times 65536, or-ed with the 16-bit value at bytes 8-9), or 0.
std::int32_t GetMagicId(CEv* event) noexcept;
// The folder sequence that holds a sequence of the current song (the root
// folder for its main sequences); negative when none.
std::int32_t GetParentSequence(std::int32_t seq_ref) noexcept;
// A sequence of the current song, or null (no song, or a reference the
// song rejects).
CSeq* CurrentSongSeq(std::int32_t seq_ref) noexcept;
// The take folder a MIDI launch plays, or null (no MIDI launch, or its
// sequence is missing or no take folder).
CSeq* LaunchedTakeFolder(const CEv* launch) noexcept;

// --- searches ---

CEv* FindEvByStatus(CEv* list, std::int32_t status) noexcept;
CEv* FindMidiLaunch(CEv* list) noexcept;
CEv* FindAudioLaunch(CEv* list) noexcept;
// Status high nibble equals the family (0x10 ... 0xF0).
CEv* FindEvByStatusType(CEv* list, std::int32_t family) noexcept;
// First launch whose launched-sequence reference is 0 or more.
CEv* FindLaunchWithSeq(CEv* list) noexcept;
// Launches whose negated track field equals n.
CEv* FindLaunchByTrackRef(CEv* list, std::int32_t n) noexcept;
CEv* FindSelectedLaunchOnTrack(CEv* list, std::int32_t n) noexcept;
CEv* FindSelectedMidiLaunchOnTrack(CEv* list, std::int32_t n) noexcept;
// MIDI launch whose object word names the object (no normalising).
CEv* FindMidiLaunchOnObject(CEv* list, const CInstCommon* object) noexcept;
// Launch whose 32-bit object word equals; stops at the end position (no
// normalising).
CEv* FindLaunchWithObject(CEv* list, std::int32_t object_word) noexcept;
// Launch of any kind / MIDI launch whose launched-sequence reference
// equals; a negative reference gives null (no normalising).
CEv* FindLaunchOfSeqIn(CEv* list, std::int32_t seq_ref) noexcept;
CEv* FindMidiLaunchOfSeqIn(CEv* list, std::int32_t seq_ref) noexcept;
// The launch that places the sequence in its parent folder (any kind /
// MIDI only); null for a rejected reference or without a parent. The
// parent is kept in the engine state (LastParentSeqRef).
CEv* FindLaunchOfSeqRef(std::int32_t seq_ref) noexcept;
CEv* FindLaunchOfSeq(std::int32_t seq_ref) noexcept;
// Event whose Type_Magic identifier equals (no normalising).
CEv* FindEvByMagic(CEv* list, std::int32_t identifier) noexcept;
// Same clock word, MB1 and second data byte; null once the list has passed
// the event's clock, and for an event at the end position.
CEv* FindTwinEvent(CEv* list, const CEv* event) noexcept;
// Among the events before the clock: (status & mask) == status, data 1 and
// data 2 equal unless negative. The first event at or after the clock ends
// the search.
CEv* FindEvBefore(CEv* list, std::int64_t clock, std::int32_t status, std::int32_t mask,
                  std::int32_t data1, std::int32_t data2) noexcept;
// The first launch with negated track field n whose span holds the
// song-relative position; null (0) otherwise.
CEv* FindLaunchCovering(CEv* list, std::int32_t n, std::int64_t song_clock) noexcept;
// Where an event at the clock goes: the first event when it lies after the
// clock, else the last event not after it. The clock's low 16 bits are set
// to 0xFFFF in place (and a clock at the end becomes 0x3FFFFFFE:0).
CEv* FindInsertPoint(CEv* list, std::int64_t* clock) noexcept;
// Flags for FindSelectedEv.
inline constexpr std::int32_t kFindSelInFolder = 1;      // look into take folders
inline constexpr std::int32_t kFindSelCountMode = 2;     // count mode for the folder search
inline constexpr std::int32_t kFindSelFolderLaunch = 4;  // a take folder with a selection counts
// First selected event (status -1: any).
CEv* FindSelectedEv(CEv* list, std::int32_t status, std::int32_t flags) noexcept;
// A selected launch inside a take folder's list that lies on one of its
// counted tracks; null when the launch is no such folder.
CEv* FindSelectedEvInFolder(CEv* launch, std::int32_t status, std::int32_t count_mode) noexcept;
// Selected and of the family; with recurse, also one level into the take
// folders that MIDI launches play.
CEv* FindSelectedFamilyDeep(CEv* list, std::int32_t family, bool recurse) noexcept;
CEv* FindSelectedMidiLaunchDeep(CEv* list) noexcept;
// A selected launch with a launched sequence; unless `any`, not one that
// plays a take folder.
CEv* FindNextSelectedLaunchWithSeq(CEv* list, bool any) noexcept;
CEv* FindNextSelectedAudioLaunch(CEv* list) noexcept;
CEv* FindFirstSelectedMidiLaunch(CEv* list) noexcept;
// The clock word of the first selected event, or 38400:0.
std::int64_t FirstSelectedClock(CEv* list) noexcept;
CEv* LastSelectedEv(CEv* list) noexcept;
// Finds the event (with a mask), or inserts a new one of 1 + extra parts
// at the clock (extension parts of type 136) in the current song. Null
// when the song memory refuses.
CEv* FindOrAddEvent(CSeq* seq, std::int64_t clock, std::int32_t status, std::int32_t mask,
                    std::int32_t data1, std::int32_t data2, std::int32_t extra_parts);

// The project services' hook of the same name, else the sequence an audio
// launch names (-1 when none).
std::int32_t GetLaunchSeqChecked(const CEv* launch);

}  // namespace pdx
