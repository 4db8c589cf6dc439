// The engine message queue. Engine subsystems tell each other what changed
// by posting small records (UMESSAGE) into one of two 1200-byte buffers; a
// processing pass swaps the buffers, folds duplicates and lets the engine
// consumers and the editor windows walk the filled buffer. Every message
// posted through PostUMessage4..7 is also handed to the application as a
// notification named "UM_<number>", delivered when the main run loop is idle.
//
// Record layout, in the stored word order:
//   byte 0  u32 code (0 ends the buffer, 142 marks a dead record; the low
//           16 bits are the message number, 0x400/0x800 recording flags)
//   byte 4  i16 size in bytes (20, 24, 28, 32 for the posting operations)
//   byte 6  u16 0
//   byte 8, 12, 16, ... argument words (word 8: as a rule the target,
//           word 12: as a rule a song or object)
//
// The records never leave the process, so each argument word is as wide as
// a pointer (targets and songs are host pointers). The size field and all
// accounting (1200-byte capacity, the 800-byte "nearly full" mark) keep the
// stored sizes; UMsgUsed counts stored bytes. Posting and processing run on
// the main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace pdx {

class CSong;

// One argument word. Built from any integer (sign-extended, so -4 reads
// back as -4) or any pointer.
struct UMsgWord {
  std::uintptr_t value = 0;

  constexpr UMsgWord() = default;
  template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
  constexpr UMsgWord(T v)  // NOLINT(google-explicit-constructor)
      : value(static_cast<std::uintptr_t>(static_cast<std::intptr_t>(v))) {}
  template <typename T>
  UMsgWord(T* p)  // NOLINT(google-explicit-constructor)
      : value(reinterpret_cast<std::uintptr_t>(p)) {}
  constexpr UMsgWord(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(UMsgWord a, UMsgWord b) { return a.value == b.value; }
};

// Message codes the queue itself knows.
inline constexpr std::uint32_t kUMsgEnd = 0;
inline constexpr std::uint32_t kUMsgDead = 142;
// A first record of this code survives the clearing at the end of a dispatch.
inline constexpr std::uint32_t kUMsgKeepAfterDispatch = 181;

// Capacity of each buffer and the "nearly full" mark, in stored bytes.
inline constexpr std::int32_t kUMsgBufferSize = 1200;
inline constexpr std::int32_t kUMsgNearlyFull = 800;

// Host bytes one record of a stored size occupies: the 8-byte head, then
// one pointer-wide word per stored 32-bit word.
constexpr std::size_t UMsgHostSize(std::int32_t size) {
  return 8 + static_cast<std::size_t>((size - 8) / 4) * sizeof(std::uintptr_t);
}

// A record in a message buffer. Word(byte) reads the argument word that
// the stored layout keeps at that byte offset (8, 12, 16, ...).
struct UMESSAGE {
  std::uint32_t code;
  std::int16_t size;
  std::uint16_t zero;

  std::uint16_t Number() const { return static_cast<std::uint16_t>(code & 0xFFFF); }

  std::uintptr_t Word(int byte) const {
    std::uintptr_t v;
    std::memcpy(&v, WordAddress(byte), sizeof v);
    return v;
  }
  // The word's low 32 bits as a signed value (numbers, references, codes).
  std::int32_t Int(int byte) const { return static_cast<std::int32_t>(Word(byte)); }
  template <typename T>
  T* Pointer(int byte) const {
    return reinterpret_cast<T*>(Word(byte));
  }
  void SetWord(int byte, UMsgWord w) { std::memcpy(WordAddress(byte), &w.value, sizeof w.value); }

  // The record's stored bytes (big-endian, 32-bit words): what the
  // notification of the message carries. Pointer words keep their low 32
  // bits there; the notification's readers use the numbers only.
  std::vector<std::uint8_t> StoredBytes() const;

  // The record that follows this one in its buffer.
  const UMESSAGE* Next() const {
    return reinterpret_cast<const UMESSAGE*>(reinterpret_cast<const std::uint8_t*>(this) +
                                             UMsgHostSize(size));
  }
  UMESSAGE* Next() {
    return reinterpret_cast<UMESSAGE*>(reinterpret_cast<std::uint8_t*>(this) + UMsgHostSize(size));
  }

 private:
  const std::uint8_t* WordAddress(int byte) const {
    return reinterpret_cast<const std::uint8_t*>(this) + UMsgHostSize(byte);
  }
  std::uint8_t* WordAddress(int byte) {
    return reinterpret_cast<std::uint8_t*>(this) + UMsgHostSize(byte);
  }
};
static_assert(sizeof(UMESSAGE) == 8);

// One message buffer: room for 1200 stored bytes widened to host words,
// plus the end mark and a spare record so that a record written at the
// very end never runs past the storage.
struct UMessageBuffer {
  static constexpr std::size_t kHostBytes = UMsgHostSize(kUMsgBufferSize) + UMsgHostSize(48);
  alignas(std::uintptr_t) std::array<std::uint8_t, kHostBytes> bytes{};

  UMESSAGE* First() { return reinterpret_cast<UMESSAGE*>(bytes.data()); }
  const UMESSAGE* First() const { return reinterpret_cast<const UMESSAGE*>(bytes.data()); }
};

// Walks a buffer's live records (dead records and anything after the end
// mark are passed over) and calls fn(const UMESSAGE&) for each. A record
// whose size is below 16, not a multiple of 4 or runs past the buffer ends
// the walk.
template <typename Fn>
void ForEachUMessage(const UMessageBuffer& buffer, Fn&& fn) {
  std::int32_t offset = 0;
  const UMESSAGE* m = buffer.First();
  while (m->code != kUMsgEnd) {
    if (m->size < 16 || (m->size & 3) != 0 || offset + m->size > kUMsgBufferSize) break;
    if (m->code != kUMsgDead) fn(*m);
    offset += m->size;
    m = m->Next();
  }
}

// The queue's process-wide state (a block of the engine state).
struct UMessageQueueState {
  std::array<UMessageBuffer, 2> Buffers;
  // The buffer that receives new records, and the one being (or last)
  // processed.
  UMessageBuffer* UMsgWriteBuffer = &Buffers[0];
  UMessageBuffer* UMsgReadBuffer = &Buffers[1];
  // Stored bytes used in the write buffer, and the host bytes they take.
  std::int32_t UMsgUsed = 0;
  std::size_t UMsgUsedHost = 0;
  // Re-entry depth of ProcessUMessages.
  std::int16_t UMsgDepth = 0;
  // While positive, ProcessUMessages only counts it down.
  std::uint8_t UMsgSkip = 0;
  // Set by the host interface while an engine view tracks the mouse.
  std::int16_t TrackingMode = 0;
  // What the main thread is doing (1 mouse tracking, 3 and 13 idle blink).
  std::int32_t EnginePhase = 0;
  // The engine's message option (FlushUMessages works only with it on).
  bool MessageOption = true;
  // The engine's idle-refresh option and a pending idle-refresh request.
  bool IdleRefreshOption = false;
  bool IdleRefreshRequested = false;
  // Set while DispatchUMessages runs (posts then go to the other buffer).
  bool Dispatching = false;
  // A record handed out when a post is refused, so that the caller's
  // writes land somewhere harmless.
  UMessageBuffer RefusedRecord;
  // Notification names by message number, made once (references stay valid).
  std::map<std::uint16_t, std::string> NotificationNames;
};

// --- posting (main thread) ---

// Appends a record of `size` stored bytes with its first 16 bytes filled;
// the caller fills the rest. When the record does not fit (used size would
// exceed 1199) the line "UMESSAGE buffer full! Should never happen.
// Generate fewer messages." is logged with a second line naming the lost
// messages, every pending message is dropped, and a scratch record outside
// the buffer is returned.
UMESSAGE* AppendUMessage(std::uint32_t code, std::int32_t size, UMsgWord word8, UMsgWord word12);
// Records of 20, 24, 28 and 32 bytes; each is mirrored as a notification.
UMESSAGE* PostUMessage4(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16);
UMESSAGE* PostUMessage5(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16,
                        UMsgWord word20);
UMESSAGE* PostUMessage6(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16,
                        UMsgWord word20, UMsgWord word24);
UMESSAGE* PostUMessage7(std::uint32_t code, UMsgWord word8, UMsgWord word12, UMsgWord word16,
                        UMsgWord word20, UMsgWord word24, UMsgWord word28);
// Appends a copy of a whole record (any size); not mirrored.
UMESSAGE* CopyUMessage(const UMESSAGE& record);
// Queues the "UM_<number>" notification of a record on the main thread's
// notification queue (posted when idle; default and modal-panel modes).
void MirrorUMessage(const UMESSAGE& record);
// The notification name of a message number ("UM_%d"), made once.
const std::string& UMNotificationName(std::uint16_t number);

// --- processing ---

// Folds duplicates in the write buffer.
void CoalesceUMessages();
// Swaps the buffers and runs the engine consumers over the read buffer.
void DispatchUMessages();
// The full processing pass.
void ProcessUMessages();
// Coalesces and processes when more than 800 bytes are pending.
void ProcessUMessagesIfFull();
// 1 when more than 800 bytes are pending.
std::int32_t UMessagesNearlyFull();
// While the mouse is tracked: processes until the button is released.
void FlushUMessages();
// Turns every message whose word 12 is the song into a dead record, in
// both buffers (a song being torn down).
void RetireSongMessages(CSong* song);
// Discards every pending message (used after a project load).
void DiscardUMessages();

// Keeps the used size of the write buffer unchanged around a scope (code
// that must not leave messages behind).
class UMsgUsedKeeper {
 public:
  UMsgUsedKeeper();
  ~UMsgUsedKeeper();
  UMsgUsedKeeper(const UMsgUsedKeeper&) = delete;
  UMsgUsedKeeper& operator=(const UMsgUsedKeeper&) = delete;

 private:
  std::int32_t used_;
  std::size_t host_;
};

// The queue's state inside the engine state.
UMessageQueueState& UMessageQueue();

}  // namespace pdx
