// Environment-object data blocks and small utility calls of the host
// interface.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"
#include "hostapi/host_frame.h"
#include "song/event.h"
#include "song/track_handle.h"

namespace pdx {

// --- the data block an environment object carries ---
// The start of the object's data block, or null.
const std::uint8_t* GetObjectDataPointer(VRDOCUMENT* handle, std::int32_t object);
// Its length in bytes, 0 without one.
std::int32_t GetObjectDataLength(VRDOCUMENT* handle, std::int32_t object);
// Replaces the block with a copy of the bytes; 0 without such an object,
// else 1.
std::int32_t SetObjectData(VRDOCUMENT* handle, std::int32_t object, const void* bytes,
                           std::int32_t length);
// The block read as a property list; false when the object has no block or
// it is not a property list.
bool CopyObjectPropertyList(VRDOCUMENT* handle, std::int32_t object, foundation::Value* out);
// Stores the list's XML form as the block: 0, -1 for a null list (the
// block is left), 0 without such an object.
std::int32_t SetObjectPropertyList(VRDOCUMENT* handle, std::int32_t object,
                                   const foundation::Value* list);

// --- values ---
double GetValueRangeLow();   // 20.0
double GetValueRangeHigh();  // 55.0
// The value printed as a decimal number. (A fresh string each call: no
// shared buffer that the next call overwrites.)
std::string FormatInt64(std::int64_t value);

// --- small song utilities ---
// Deletes the sequence from the song.
void DeleteSequenceByNumber(VRDOCUMENT* handle, std::int32_t sequence);
// 1 when the track handle's folder is not the song's top folder.
std::int32_t HasForeignTopFolder(const _VrTrack* track);
// The record's tenth word (32-bit, big-endian).
std::int32_t GetRecordWord9(const std::uint8_t* record);
// Asks the engine to redraw the song's windows.
void RefreshSongWindows(VRDOCUMENT* handle);
// A value of 1 to 127 makes the event a control change of that controller
// number; the other kinds of the engine's value menu (-255 to 0) are the
// value menu's own and leave the event as it is here. 1 when it changed.
std::int32_t SetControllerMessage(CEv* event, std::int32_t value);

}  // namespace pdx
