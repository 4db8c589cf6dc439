// Posting engine messages: the one core operation PostUMessage and its
// wrappers that take the target and the values from the current window.
//
// A message is a 32-byte record of the engine message queue
// (base/message_queue.h): code, length, sub-code, target, song, value and
// three further values. A message equal to one still pending (song field
// aside) is not posted again; while the mouse is tracked, messages of the
// song-change group (code flag 0x100) become preliminary messages (0x400)
// and the last one is kept in a deferred slot, which turns into a final
// message (0x800) when another one is posted or the queue is flushed.
// Main thread only.
//
// The flat names PostWindowCmd (code) and PostWindowUMessage (code, value)
// of base/engine_hooks.h reach PostWindowCmdRecord and
// PostWindowValueMessage below once the environment is made.
#pragma once

#include <cstdint>

#include "base/message_queue.h"

namespace pdx {

// Code flags.
inline constexpr std::uint32_t kUMsgSongDataA = 0x100;
inline constexpr std::uint32_t kUMsgSongDataB = 0x200;
inline constexpr std::uint32_t kUMsgPreliminary = 0x400;
inline constexpr std::uint32_t kUMsgFinal = 0x800;
// Conventional values.
inline constexpr std::int32_t kUMsgNoSequence = -4;
inline constexpr std::int32_t kUMsgAll = -1;
// The size of every record posted here.
inline constexpr std::int32_t kPostedRecordSize = 32;

// Field offsets of a posted record (argument words by stored offset).
inline constexpr int kUMsgTarget = 8;
inline constexpr int kUMsgSong = 12;
inline constexpr int kUMsgValue = 16;
inline constexpr int kUMsgFurther1 = 20;
inline constexpr int kUMsgFurther2 = 24;
inline constexpr int kUMsgFurther3 = 28;

// The sub-code of a record (the 16-bit field behind the length).
inline std::int16_t UMsgSubCode(const UMESSAGE& m) {
  return static_cast<std::int16_t>(m.zero);
}

UMESSAGE* PostUMessage(std::uint32_t code, UMsgWord target, std::int32_t value,
                       std::int16_t sub_code, UMsgWord further1, UMsgWord further2,
                       UMsgWord further3);
UMESSAGE* PostUMessageWithSubCode(std::uint32_t code, UMsgWord target, std::int32_t value,
                                  std::int16_t sub_code, UMsgWord further1, UMsgWord further2);
UMESSAGE* PostUMessageTo(std::uint32_t code, UMsgWord target, std::int32_t value);
UMESSAGE* PostUMessageTo1(std::uint32_t code, UMsgWord target, std::int32_t value,
                          UMsgWord further1);
UMESSAGE* PostUMessageTo2(std::uint32_t code, UMsgWord target, std::int32_t value,
                          UMsgWord further1, UMsgWord further2);
// Target the current window; further value 1 is -1 for code 259, else 0.
UMESSAGE* PostWindowValueMessage(std::uint32_t code, std::int32_t value);
UMESSAGE* PostWindowUMessage1(std::uint32_t code, std::int32_t value, UMsgWord further1);
UMESSAGE* PostWindowUMessage2(std::uint32_t code, std::int32_t value, UMsgWord further1,
                              UMsgWord further2);
UMESSAGE* PostWindowUMessageNone(std::uint32_t code);
// Target and value from the current window.
UMESSAGE* PostWindowCmdRecord(std::uint32_t code);
UMESSAGE* PostWindowCmd1(std::uint32_t code, UMsgWord further1);
UMESSAGE* PostWindowCmd2(std::uint32_t code, UMsgWord further1, UMsgWord further2);

// Appends the deferred preliminary message as a final one and empties the
// slot; nothing when the slot is empty.
void FlushDeferredUMessage();

// Closes the pending object edit and, with notify, posts 513.
void CommitPendingObjectEdit(std::int32_t notify);
// Records the object an editor is editing (table kind 0, 2, 3 or 4).
void SetPendingObjectEdit(std::int32_t reference, std::int16_t kind);

// Puts the environment's implementations of the flat posting names into
// the engine's hooks (done when the environment state is made).
void InstallMessagePostingHooks();

}  // namespace pdx
