// The frame every host call shares. The performance layer reaches the
// engine only through flat host calls; each names the document it works on
// by its handle (VRDOCUMENT) and first makes that document's song the
// engine's current song through a CSongContextGuard. The guard restores
// nothing: the document stays current after the call.
//
// The engine document behind a handle is the engine's document record
// (EngineDocument, core/engine_documents.h): the engine's list of open
// documents, the current and pending document, creating, opening,
// selecting and releasing records live there. This file adds the handle
// record, the current handle, the guard, the way a channel is named across
// the boundary and the result codes.
//
// Threads: every host call runs on the main thread. Engine threads read the
// current handle only to find a callback slot (hostapi/host_callbacks.h);
// the handle's slots are published so that this is safe while documents
// come and go.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/engine_documents.h"

namespace pdx {

class CSong;

// The engine's document record behind a handle.
using EngineDocument = DocStruct;

// --- result codes of the host calls that return a status ---
inline constexpr std::int32_t kHostOK = 0;
inline constexpr std::int32_t kHostFailed = 1;         // memory, refused, nothing done
inline constexpr std::int32_t kHostNoSuchObject = 2;   // unknown channel, record, selector, size
inline constexpr std::int32_t kHostNoSuchSlot = 7;     // plug-in slot or catalogue entry
inline constexpr std::int32_t kHostEngineRefused = 8;  // the audio engine refused a change

// --- callbacks ---

// The function word of a callback. Each slot has one calling form (see
// hostapi/host_callbacks.h); the typed setters store a function of that
// form, and the engine casts it back before it calls.
using HostCallbackFunction = void (*)();

// A callback: function, target object and selector. The engine calls it as
// function(target, selector, arguments...). Pointer-sized fields in the
// record's order.
struct HostCallback {
  HostCallbackFunction function = nullptr;
  void* target = nullptr;
  const char* selector = nullptr;
};
static_assert(sizeof(HostCallback) == 3 * sizeof(void*));

inline constexpr int kHostCallbackSlotCount = 24;

// --- the handle record ---

// One per open concert document: created zero-filled when the document is
// made, freed when it goes. Engine threads read the slots while they call
// them, so each slot holds one pointer to an immutable callback, swapped
// as a whole; a replaced callback is freed only once no engine thread can
// still be calling it.
struct VRDOCUMENT {
  // Null until the document's song has been read.
  EngineDocument* engineDocument = nullptr;
  std::array<std::atomic<const HostCallback*>, kHostCallbackSlotCount> callbacks{};
};
static_assert(sizeof(VRDOCUMENT) == (1 + kHostCallbackSlotCount) * sizeof(void*));
static_assert(std::atomic<const HostCallback*>::is_always_lock_free);

// A zero-filled handle record (from the core library's allocator) that
// becomes the current handle. Null when the record cannot be allocated.
VRDOCUMENT* CreateDocumentHandle();
// Frees the record and its callbacks (after CloseDocumentHandle). Waits
// until no engine thread is calling one of its slots; a null handle is
// ignored. The document the slots name may be freed once this returned.
void ReleaseDocumentHandle(VRDOCUMENT* handle);
// Under the guard: when the handle has an engine document, selects it,
// closes its song when it is opened, selects none when it is still current
// and releases the record (the handle then has none); then clears the
// current handle. A handle without an engine document is left as it is
// (and the current handle stays set). Returns 0.
std::int32_t CloseDocumentHandle(VRDOCUMENT* handle);
// Selects the handle's engine document. A null handle, or one whose song
// has not been read, selects no document and clears the current song.
// Whether the handle was non-null.
bool SelectDocumentHandle(VRDOCUMENT* handle);
void SetCurrentDocumentHandle(VRDOCUMENT* handle);
// Any thread (engine threads read it inside a callback read section).
VRDOCUMENT* GetCurrentDocumentHandle();

// Under the guard: stores the host document object in the record. 0.
std::int32_t SetDocumentOwner(VRDOCUMENT* handle, HostDocument* owner);
// Under the guard: marks the record's file as "no file" (volume 0x8001).
void ResetDocumentFileReference(VRDOCUMENT* handle);
// Under the guard: makes the record the engine's front document. 1.
std::int32_t ActivateDocument(VRDOCUMENT* handle);
// The record's changed word (0 for none). (SetDocumentChanged is the
// engine's, core/engine_documents.h.)
std::int16_t GetDocumentChanged(const EngineDocument* document);

// The volume number of a file location that names no file.
inline constexpr std::int16_t kNoFileVolume = static_cast<std::int16_t>(0x8001);

// Makes the handle's document current for one host call. Construction
// remembers the current song and selects the handle; destruction does
// nothing.
class CSongContextGuard {
 public:
  explicit CSongContextGuard(VRDOCUMENT* handle);
  ~CSongContextGuard() = default;
  CSongContextGuard(const CSongContextGuard&) = delete;
  CSongContextGuard& operator=(const CSongContextGuard&) = delete;

  // The current song as it was on entry.
  CSong* songOnEntry() const { return song_on_entry_; }

 private:
  CSong* song_on_entry_;
};

// --- naming a channel ---

// A channel as the performance layer names it: the instance identifier of
// the environment object that represents the channel strip, and the
// channel's kind code and record number in the song's Core Audio
// configuration (driver type 1).
struct ChannelRef {
  std::int32_t instanceID = 0;
  std::int16_t channelType = 0;
  std::int16_t channelIndex = 0;
};

// The channel record of an instance identifier in its driver's
// configuration, or null (not an audio object, driver type 13 or more,
// record out of range, no song). Under the caller's guard.
std::uint8_t* ChannelRecordOfInstance(std::int32_t instance_id);
// The kind code (16 bits at byte 4) and record number (16 bits at byte 6)
// of a channel record.
std::int16_t ChannelTypeOfRecord(const std::uint8_t* record);
std::int16_t ChannelIndexOfRecord(const std::uint8_t* record);
// The instance identifier of the Core Audio configuration's record of that
// kind and number: the environment object that uses it when bit 2 of its
// kind code is set, 0 when the bit is clear or there is no such record, -1
// when no object uses it.
std::int32_t InstanceOfChannel(std::int16_t channel_type, std::int16_t channel_index);
// Fills type and index from the instance identifier; false when it names no
// channel record.
bool ResolveChannelRef(ChannelRef& ref);

}  // namespace pdx
