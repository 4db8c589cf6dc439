// Single events through references other host calls fill: their fields,
// positions, lengths and ends. No handle and no song-context guard: the
// calls work on whatever song the reference points into.
#pragma once

#include <cstdint>

#include "song/event.h"
#include "song/sequence.h"

namespace pdx {

// An event reference: pointer-sized words that the filling call sets.
// A plain reference holds its event in word 1, a region reference its
// launch event in word 2, an event range or walk record its event in word
// 3 (words counted from 1); word 1 of the latter is its kind.
struct HostEventRef {
  std::uintptr_t words[5] = {};
  CEv* Event(int word) const { return reinterpret_cast<CEv*>(words[word - 1]); }
};

// The length an event gets when its end would lie before its start.
inline constexpr std::int64_t kFallbackEventLength = std::int64_t{240} << 32;

// --- fields (event in word 3) ---
std::int32_t EventGetStatus(const HostEventRef* ref);
std::int32_t EventGetStatusKind(const HostEventRef* ref);
std::int32_t EventGetChannel(const HostEventRef* ref);
std::int32_t EventGetDataByte1(const HostEventRef* ref);
std::int32_t EventGetDataByte1Signed(const HostEventRef* ref);
std::int32_t EventGetDataByte2(const HostEventRef* ref);
std::int32_t EventGetDataByte2Signed(const HostEventRef* ref);
// Writes status, data byte 1 and data byte 2 (null pointers skipped);
// answers data byte 2.
std::int32_t EventGetBytes(const HostEventRef* ref, std::uint8_t* status, std::uint8_t* data1,
                           std::uint8_t* data2);
// The status and data byte 1, and the value (value << 24).
void EventSetBytes(const HostEventRef* ref, std::int32_t status, std::int32_t data1,
                   std::int32_t value);
std::int32_t EventGetExtensionStatus(const HostEventRef* ref);
std::int64_t EventGetPosition(const HostEventRef* ref);
// Position plus length.
std::int64_t EventGetEnd(const HostEventRef* ref);
// 1 when status, data byte 1 and the value's top byte match the key.
std::int32_t EventMatchesKey(const CEv* event, std::int32_t status, std::int32_t data1,
                             std::int32_t data2);

// --- positions and lengths ---
std::int64_t EventRefGetPosition(const HostEventRef* ref);  // word 1
std::int64_t EventRefGetLength(const HostEventRef* ref);    // word 1
std::int64_t EventGetLengthIfSet(const HostEventRef* ref);  // word 2
std::int32_t EventIsFlag1Set(const HostEventRef* ref);      // word 2
// Moves the event (word 1) to the position.
void EventSetPosition(const HostEventRef* ref, std::int64_t position, std::int32_t refresh);
void EventMoveBy(const HostEventRef* ref, std::int64_t offset, std::int32_t refresh);
// Moves the start and keeps the end (240 ticks when that would turn the
// length negative).
void EventMoveKeepEnd(const HostEventRef* ref, std::int64_t position, std::int32_t flag);
// The length that makes the event end at the position (240 ticks when the
// end lies before the start).
void EventSetEnd(const HostEventRef* ref, std::int64_t end, std::int32_t flag);
void EventSetStartAndEnd(const HostEventRef* ref, std::int64_t position, std::int64_t length,
                         std::int32_t flag);

// --- regions and take folders (a region reference: its song in word 1,
// its launch event in word 2) ---
std::int64_t RegionGetStartPosition(const HostEventRef* region);
std::int64_t RegionGetLength(const HostEventRef* region);
// 1 when the launched sequence is a take folder.
std::int32_t RegionIsTakeFolder(const HostEventRef* region);
// Take folders: the first kind has the folder and MIDI take bits, the
// second the folder and audio take bits.
std::int32_t TakeFolderIsFirstKind(const CSeq* folder);
std::int32_t TakeFolderIsSecondKind(const CSeq* folder);
// 2 for the second kind, 1 for the first, -1 for no take folder.
std::int32_t TakeFolderKind(const CSeq* folder);
// The number of takes (tracks of the folder); -1 without a folder.
std::int32_t TakeFolderCountTakes(const CSeq* folder);

}  // namespace pdx
