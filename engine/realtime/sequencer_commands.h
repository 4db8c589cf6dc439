// The sequencer command channel. The main thread never calls into the
// running sequencer: it drops commands into an 84-byte command buffer that
// the sequencer's main routine empties at its next pass, and can wait until
// the buffer has been emptied.
//
// Record (big-endian, 2-byte aligned): u16 code (the magnitude), i16
// length (20 for codes -15..15, else 36), then two (or four) 64-bit
// arguments, high word first; a 16-bit zero stands behind the last record.
//
// While a song edit is open the sequencer does not run, so a command then
// cannot be handed over. It is kept, in order, in the held-command queue;
// the sequencer takes them after the buffer's records at its next pass
// after the edit, and while any are held, new commands queue behind them.
// Nothing is dropped silently: a full queue refuses the command (result 1)
// and logs it.
//
// The flat names SendSequencerCommand (code) and WaitForSequencerDefault ()
// of base/engine_hooks.h reach SendSequencerCommandCode and
// WaitForSequencerDefaultTime below once the sequencer state is made.
#pragma once

#include <cstdint>
#include <functional>

#include "realtime/sequencer_state.h"

namespace pdx {

inline constexpr const char* kDriverConflictAlert =
    "[3][^P has detected a possible conflict between one or more third party MIDI or audio "
    "drivers.|Be sure to install the latest drivers for all audio and MIDI equipment connected "
    "to your computer. For instructions on removing older drivers, consult the manufacturers' "
    "documentation.][OK]";
inline constexpr const char* kReentrantAlert = "[1][Warning|Reentrant in multitask][OK]";
inline constexpr const char* kSequencerTimeoutLog =
    "Sequencer engine timed out after {} milliseconds";
inline constexpr std::int32_t kSequencerDefaultWait = 800;
// How long a command waits for the buffer to drain.
inline constexpr std::uint32_t kSequencerCommandWait = 1000;
// Codes above this are ignored by the reader.
inline constexpr std::uint16_t kHighestSequencerCommand = 25;

// Flag bit 0: queue the command also without an active song.
inline constexpr std::int32_t kCommandWithoutSong = 0x1;

std::int32_t SequencerCommand(std::int32_t code, std::uint32_t a1, std::uint32_t a2,
                              std::uint32_t a3, std::uint32_t a4, std::uint32_t a5,
                              std::uint32_t a6, std::uint32_t a7, std::uint32_t a8,
                              std::int32_t flags);
std::int32_t SequencerCommand7(std::int32_t code, std::uint32_t a1, std::uint32_t a2,
                               std::uint32_t a3, std::uint32_t a4, std::uint32_t a5,
                               std::uint32_t a6);
std::int32_t SequencerCommand2(std::int32_t code, std::uint32_t a1, std::uint32_t a2);
// For code 1 first raises the stop request.
void SendSequencerCommandCode(std::int32_t code);
std::int32_t WaitForSequencer(std::int32_t milliseconds);
std::int32_t WaitForSequencerDefaultTime();
void ShowDriverConflictAlert(std::int32_t flag);

// The reader (the sequencer main routine): hands every record of the
// buffer, then every held command, to `handle` in order and empties both.
void TakeSequencerCommands(const std::function<void(const SequencerCommandRecord&)>& handle);
// Commands still held for the sequencer.
bool HasHeldSequencerCommands();

}  // namespace pdx
