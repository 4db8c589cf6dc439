// Environment objects: creating them in free or fixed slots of the song's
// object table, their initial data, finding them by reference, their names,
// walking and sorting them. All on the current song, on the main thread.
//
// The object table is the song table kEnvObjectTable. Entry 0 holds the
// null object (type 3, "No Output"); every free slot holds the same pointer
// as entry 0, so a slot is free exactly when it equals entry 0. Object
// pointers stay valid only until song memory next changes; references stay.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "environment/env_object.h"
#include "song/song.h"

namespace pdx {

inline constexpr std::int32_t kEnvObjectTable = kTableEnvObjects;

// --- alert and log texts ---
inline constexpr const char* kUnknownInstrumentTypeAlert = "[3][Unknown Instrument Type][Cancel]";
inline constexpr const char* kNoMemoryForInstrumentAlert = "[3][No Memory for Instrument][ABORT]";
inline constexpr const char* kCouldNotCreateObjectNumberAlert =
    "[1][Couldn\\U2019t create desired Object Number][Cancel]";
inline constexpr const char* kSortGruppeTooManyLog = "SortGruppe: Too many entries";
inline constexpr const char* kChannelStripUnavailableText =
    "Not available, because Automatic Management of Audio Channel Strips is enabled";
inline constexpr const char* kTempoFaderAlert =
    "[1][To record directly into the sync reference please cable the Tempo fader between "
    "Physical Input and Sequencer.][OK]";

// The "unset" value of the creation position's first word.
inline constexpr std::int16_t kCreationPositionUnset = -32123;

// --- creation ---
// Creates an object of `type` (0-29) with a first cable to `destination`
// (negative: none) in `slot` (a reference; negative: any free slot) with a
// block of `size` bytes (0 or negative: the type's default). Returns the
// table slot of the new object, or null.
std::uint8_t* CreateEnvObject(std::int32_t type, std::int32_t destination, std::int32_t slot,
                              std::int32_t size);
// CreateEnvObject, then the environment windows are told to show the change.
std::uint8_t* CreateEnvObjectAndRefresh(std::int32_t type, std::int32_t destination,
                                        std::int32_t slot, std::int32_t size);
// A new object of the type at (x - 2, y - 2); its reference, or -1.
std::int32_t CreateEnvObjectAt(std::int32_t x, std::int32_t y, std::int32_t type);
// The "new object" menu command: low byte the type, 0x100 availability,
// 0x1000 the reason text (into `reason`) when not available.
std::int32_t NewEnvObjectCommand(std::int32_t command, std::string* reason = nullptr);
// The "new channel strip" command of an audio kind (low byte).
std::int32_t NewChannelStripCommand(std::int32_t command, std::string* reason = nullptr);
// A new fader of a style; 0.
std::int32_t NewFaderOfStyle(std::uint8_t style);
// Writes a fader style's size into the fader entry of the type table.
void SetFaderStyleSize(std::int32_t style);
// 1 and the top-left point of a free place for the type's default size
// (searched from x, y), or 0 with x and y unchanged.
std::int32_t FindFreePlace(std::int32_t type, std::int32_t* x, std::int32_t* y);
// The same search for a frame's own position and size; the place found is
// written into the frame (x, y, width, height).
std::int32_t FindFreePlaceForFrame(std::int16_t* frame, std::int32_t job_argument);
// Initialises a new object; 0 when it is ready.
std::int32_t InitEnvObject(CInstCommon* object, std::int32_t type, std::int32_t layer,
                           const char* name);
// Makes the table reach the slot; 0 on success, 1 when memory ran out.
std::int32_t EnsureObjectTableRoom(std::int32_t slot);

// --- type data ---
void InitInstrumentDefaults(CInstCommon* object);
void InitMappedInstrument(CInstCommon* object, std::int32_t selector);
void InitGMMixerObject(CInstCommon* object);
void ClearMonitor(CInstCommon* object);

// --- lookup, naming, walking ---
// 0 the slot holds an object, 2 the slot is free, 3 past the table's end.
std::int32_t GetObjectSlotState(std::int32_t reference);
// The reference of an object, -1 when it is not in the table.
std::int32_t GetEnvObjectRef(const CInstCommon* object);
// The 32-byte name field to show (lead byte and text); valid until the
// next-but-one call.
const char* GetEnvObjectName(CInstCommon* object);
// Sum of the callback over the song's channel strips; every visited object
// gets its own reference written at offset 16.
std::int32_t ForEachEnvObject(std::int32_t (*callback)(CInstCommon* object, void* context),
                              void* context);
// The object-iteration cache (the object iterator keeps it).
void SetEnvObjectIterationCache(std::int32_t reference, CInstCommon* object);

// Builds a sorted singly linked list through a table's blocks: the 16-bit
// field at `link_offset` of each listed block holds the next block's
// reference (0xFFFF at the end). Head, tail and count are left in the
// environment state (SortHead, SortTail, SortCount).
using SortCompare = std::function<std::int32_t(std::uint8_t* a, std::uint8_t* b)>;
void SortGruppe(std::int32_t table, const SortCompare& compare, std::int32_t link_offset);
void SortGruppeWithFirst(std::int32_t table, const SortCompare& compare, std::int32_t link_offset,
                         std::int32_t first);

// The object of a reference in the current song (entry 0 for a bad one;
// null without a current song).
CInstCommon* CurrentSongEnvObject(std::int32_t reference) noexcept;
// The table slot of a reference in the current song, null outside it.
std::uint8_t* EnvObjectSlot(std::int32_t reference) noexcept;

}  // namespace pdx
