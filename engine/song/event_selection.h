// Selecting and deselecting events, and the batched selection-change
// notification. Every change of an event's Selected bit made here is noted
// in the selection-change memory (the last and the previous changed event;
// with more than two changes the last one is null, "several events"); one
// flush at the end of a batch posts message 258 (or the caller's code) with
// the two remembered events and empties the memory, so an editor window
// redraws once per batch.
//
// The selection globals (the memory, the counts, the keep-range flag) are
// plain engine-state words used on the editing thread; nothing here is
// re-entrant.
#pragma once

#include <cstdint>

#include "song/clock.h"
#include "song/event.h"
#include "song/sequence.h"

namespace pdx {

class CSong;

// Message numbers of selection changes.
inline constexpr std::uint32_t kSelectionChangedMsg = 258;
inline constexpr std::uint32_t kSelectionChangedMsgKind156 = 294;
// The window kind whose selection changes are posted as message 294.
inline constexpr std::uint16_t kSelectionWindowKind156 = 156;

// Mode bits of CSong::SelectEvent.
inline constexpr std::int32_t kSelectToggle = 0x1;
inline constexpr std::int32_t kSelectExtend = 0x8;

// What the selection code needs of the current editor window.
struct EditorWindowInfo {
  void* window = nullptr;        // the message target; null: no editor window
  std::int16_t shownSeqRef = 0;  // the shown sequence (16-bit reference)
  std::uint16_t windowKind = 0;  // the window kind code
  std::int32_t table = 23;       // the song table the window edits (sequences)
};

// The selection-change memory and counts (a block of the engine state).
struct SelectionState {
  // The last and the previous changed event (null when nothing is pending).
  CEv* LastChangedEv = nullptr;
  CEv* PrevChangedEv = nullptr;
  // Events whose selection the last range selection changed.
  std::int32_t RangeChangedCount = 0;
  // The result of the last single-event selection while the global edit
  // mode is 1.
  std::int32_t SelectionCount = 0;
  // Set only during KeepSelectionInRange.
  bool KeepRangeFlag = false;
  // The engine's global edit mode.
  std::int32_t GlobalEditMode = 0;
  // The default mode of SelectEventInCurrentSeqDefault.
  std::int32_t DefaultSelectionMode = 0;
  // When set, window selection changes are posted without a target.
  bool NoTargetFlag = false;
};

// --- single events ---

// The events of a table entry of the current song (null when the entry has
// no event list).
CEv* SelectionListOf(std::int32_t table, std::int32_t ref) noexcept;

// Selects every unselected main event (noting each change); the count of
// newly selected events.
std::int32_t SelectEvents(CEv* list) noexcept;
// Deselects every selected main event (noting each change), recursing into
// the take folders that MIDI launches play; the total count. Null gives 0.
std::int32_t UnselectEvents(CEv* list) noexcept;
// Clears the Selected bit of every main event, without notification.
void DeselectEventsFrom(CEv* list) noexcept;
// Deselects the events in [from, to) of an entry, of one track when track
// is above 0; the count, without notification.
std::int32_t DeselectEventsInRange(std::int32_t table, std::int32_t ref, std::int64_t from,
                                   std::int64_t to, std::int32_t track) noexcept;

std::int32_t SelectEventInCurrentSeq(CEv* event, std::int32_t mode);
std::int32_t SelectEventInCurrentSeqDefault(CEv* event);
std::int32_t SelectEventInWindow(CEv* event, std::int32_t mode, bool extend);

// --- ranges ---

// Selects the events of an entry inside [from, to) and deselects the rest
// (with toggle: inverts the inside, leaves the outside). The number of
// events selected afterwards.
std::int32_t SelectEventsInClockRange(std::int32_t table, std::int32_t ref, std::int64_t from,
                                      std::int64_t to, std::int32_t track, bool toggle, bool notify,
                                      bool use_length);
// Deselects the events outside the range and keeps the selection inside.
std::int32_t KeepSelectionInRange(std::int32_t table, std::int32_t ref, std::int64_t from,
                                  std::int64_t to, std::int32_t track, bool notify);

// --- the selection-change memory ---

// Null resets the memory; otherwise remembers the change (see above) and
// marks a launch as selection-touched.
void NoteSelectionChange(CEv* event) noexcept;
// Whether a change is pending.
bool SelectionChangePending() noexcept;
// Posts 258 to the current window with (last, previous), then clears.
void FlushSelectionNotify();
// Posts 258 with (window, sequence, last, previous).
void FlushSelectionNotifyTo(std::int32_t seq_ref);
// Posts (code, current window, value, last, previous) when pending and
// returns the posted record's address; the code when nothing was pending.
std::intptr_t FlushSelectionNotifyCode(std::uint32_t code, std::int32_t value);
void FlushSelectionNotifyWin(void* window, std::int32_t value);
void FlushSelectionNotifyMsg(std::uint32_t code, void* target, std::int32_t value);

// True for a folder when every launch on the track is selected and no
// other launch is; false for a non-folder.
bool IsTrackExactlySelected(std::int32_t seq_ref, std::int32_t track) noexcept;

// The selection state inside the engine state.
SelectionState& Selection() noexcept;

// The engine hook of the same name, else the range selection of the
// sequence table over the folder's track.
std::int32_t SelectEventsInClockRange(std::int32_t folder, std::int32_t track, std::int64_t from,
                                      std::int64_t to);

}  // namespace pdx
