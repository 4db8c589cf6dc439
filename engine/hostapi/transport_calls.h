// Transport, tempo and song-position calls of the host interface: the
// performance layer keeps the sequencer running under the live set with
// them (play, stop, panic, tempo, MIDI-clock tempo, song range, cycle and
// locators), and converts between song positions and other units.
//
// Positions and lengths cross as 64-bit clocks (high word ticks, 960 to a
// quarter note; low word a fraction of a tick). Positions handed to the
// engine have the low 16 bits cleared. Every call that takes a handle
// takes the song-context guard; without a current song it answers 0 (or
// does nothing).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "hostapi/host_frame.h"

namespace pdx {

// --- tempo (1/10000 beat per minute; 1200000 is 120 BPM) ---
inline constexpr std::int32_t kDefaultMidiClockTempo = 1'200'000;

std::int32_t GetTempo(VRDOCUMENT* handle);
// Stores the tempo in the song; the sequencer takes it when this song plays.
void SetTempo(VRDOCUMENT* handle, std::int32_t tempo);
std::int32_t GetTempoAtSongPosition(VRDOCUMENT* handle, std::int64_t position);
// The engine-wide follow-MIDI-tempo flag (1 until set otherwise).
void SetFollowMIDITempo(VRDOCUMENT* handle, std::int32_t flag);
std::int32_t GetFollowMIDITempo();
// The tempo measured from MIDI clock (1200000 until a clock arrives).
std::int32_t GetMIDIClockTempo(VRDOCUMENT* handle);

// --- transport and song range ---
// One 4/4 bar.
inline constexpr std::int64_t kOneBarClock = std::int64_t{3840} << 32;

// The position of bar 1 (38400 ticks); 0 without a song.
std::int64_t GetSongStartOffset(VRDOCUMENT* handle);
std::int64_t GetOneBarLength();
std::int64_t GetSongStartPosition(VRDOCUMENT* handle);
std::int64_t GetSongEndPosition(VRDOCUMENT* handle);
// Ignored for a negative high word.
void SetSongEndPosition(VRDOCUMENT* handle, std::int64_t position);
std::int32_t IsCycleOn(VRDOCUMENT* handle);
// Nothing happens when the cycle is already in the requested state.
void SetCycle(VRDOCUMENT* handle, std::int32_t on);
void SetLeftLocator(VRDOCUMENT* handle, std::int64_t position);
void SetRightLocator(VRDOCUMENT* handle, std::int64_t position);
// The two positions kept in the song and the song's two counters, each
// counter minus 1. Null pointers are skipped.
void GetSongMarks(VRDOCUMENT* handle, std::int64_t* first, std::int64_t* second,
                  std::int32_t* first_count, std::int32_t* second_count);
std::int64_t GetPlaybackPosition(VRDOCUMENT* handle);
// Clamps the position between the song's start and end and moves the song
// position there. 0.
std::int32_t GoToPosition(VRDOCUMENT* handle, std::int64_t position);
void HostScheduleRecordStart(std::int32_t delay_milliseconds);
// Sends discrete note-offs and resets the MIDI outputs. 0.
std::int32_t SendPanic(VRDOCUMENT* handle);

// --- transport key commands ---
enum TransportKeyCommand : std::int32_t {
  kKeyCommandPlay = 3,
  kKeyCommandPause = 4,
  kKeyCommandStop = 5,
  kKeyCommandRecord = 7,
  kKeyCommandRewind = 10,
  kKeyCommandForward = 11,
  kKeyCommandFastRewind = 12,
  kKeyCommandFastForward = 13,
  kKeyCommandPlayFromBeginning = 14,
  kKeyCommandSendNoteOffs = 29,
};
// A repeat of the same command within this time counts as a double press.
inline constexpr std::int32_t kDoublePressMilliseconds = 500;

std::int32_t CommandPlay(VRDOCUMENT* handle);  // 0
std::int32_t IsCommandPlayOn(VRDOCUMENT* handle);
std::int32_t IsCommandPauseOn(VRDOCUMENT* handle);
std::int32_t IsCommandRecordOn(VRDOCUMENT* handle);
std::int32_t IsCommandRewindOn(VRDOCUMENT* handle);
std::int32_t IsCommandForwardOn(VRDOCUMENT* handle);
void CommandStop(VRDOCUMENT* handle);
void CommandPause(VRDOCUMENT* handle);
void CommandRecord(VRDOCUMENT* handle);
void CommandRewind(VRDOCUMENT* handle);
void CommandForward(VRDOCUMENT* handle);
void CommandFastRewind(VRDOCUMENT* handle);
void CommandFastForward(VRDOCUMENT* handle);
void CommandPlayFromBeginning(VRDOCUMENT* handle);
void CommandSendNoteOffs(VRDOCUMENT* handle);

// --- conversions ---
// Grid modes: 0 none, 1 bar, 2 beat, 3 division (grid value: ticks of a
// division, 0 for a sixteenth).
std::int64_t SnapPositionToGrid(VRDOCUMENT* handle, std::int64_t position, std::int32_t grid_mode,
                                std::int32_t grid_value);
std::int64_t PositionFromSampleTime(VRDOCUMENT* handle, std::int32_t sample_time);
// One bar divided by the divisor the note-value code selects.
std::int64_t NoteValueLength(std::int32_t code);
// One bar divided by the divisor (a divisor below 1 counts as 1).
std::int64_t BarFraction(std::int32_t divisor);
std::int64_t GetEarlierSongMark(VRDOCUMENT* handle);
std::int64_t GetLaterSongMark(VRDOCUMENT* handle);
// The only guard: makes the document current. 0.
std::int32_t MakeDocumentCurrent(VRDOCUMENT* handle);

// --- other song calls ---
// The tracks of the song's top folder; 0 without a song.
std::int32_t CountTopFolderTracks(VRDOCUMENT* handle);
// The number of the song's top folder sequence; 4 without a song.
std::int32_t GetTopFolderSequence(VRDOCUMENT* handle);
// Deletes the object at the reference from the song's sequence table; 1
// when deleted.
std::int32_t DeleteSequenceRef(VRDOCUMENT* handle, std::int32_t kind, std::int32_t reference,
                               std::int32_t word1, std::int32_t word2);
// Deletes it only for a reference of 1 or above.
void DeleteSequenceIfPositive(VRDOCUMENT* handle, std::int32_t reference);
// A record whose first word is a document handle: under that document's
// guard undoes the song's last step and asks for a redraw, then frees the
// record (made with the core library's allocator).
void UndoAndDispose(void* record);

}  // namespace pdx
