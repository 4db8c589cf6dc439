// Song objects: creating an object in the first free slot of a table,
// getting or creating one at a reference, deleting, copying and
// duplicating objects, and the sequence references reserved for
// recording. All on the current song; tables are named by their boundary
// number, references are byte offsets (index x 4).
#pragma once

#include <cstdint>

#include "song/song.h"

namespace pdx {

// --- alert texts ---
inline constexpr const char* kNotEnoughMemoryForObjectAlert =
    "[3][Not enough memory to create object][Abort]";
inline constexpr const char* kCouldNotCreateRegionAlert =
    "[3][Couldn\\U2019t create Region][Cancel]";
inline constexpr const char* kIllegalRegionNumberAlert = "[3][Illegal Region number %d][Cancel]";
inline constexpr const char* kLowMemoryMasterPointersAlert =
    "[3][Low memory situation!|(Not enough master pointers)][OK]";
inline constexpr const char* kSeqdeleteSizeLog = "Error in seqdelete. Negative or zero size";

// --- objects ---
// Slot address of a new object, or null.
std::uint8_t* CreateSongObject(std::int32_t table, std::int32_t size);
std::uint8_t* CreateSequence();
std::int32_t CreateSequenceRef();
// A new folder sequence with the localized name; its reference, or 0.
std::int32_t CreateNamedFolder(const char* name);
std::uint8_t* GetOrCreateSongObject(std::int32_t table, std::int32_t ref, std::int32_t size);
CSeq* GetOrCreateSequence(std::int32_t ref);
std::uint8_t* GetOrCreateMarkerList(std::int32_t ref);
std::int32_t CreateBlockInSlot(std::uint8_t* slot, std::int32_t size, std::int32_t flags);
// 0 deleted; the entry check's result when above 1; 3 for a bad reference.
std::int32_t seqdelete(std::int32_t table, std::int32_t ref);
std::int32_t DeleteSequence(std::int32_t ref);
std::int32_t CheckSequenceRef(std::int32_t ref);
std::int32_t SwapTableSlots(std::int32_t table, std::int32_t a, std::int32_t b);
// Copies the source block's fixed part (its whole block when it holds no
// event list) over the destination's; 0 done or nothing to do, 1 failure.
std::int32_t CopySongBlock(CSong* source, std::int32_t source_table, std::int32_t source_ref,
                           std::int32_t destination_table, std::int32_t destination_ref);
// Destination reference, or -1.
std::int32_t DuplicateObject(CSong* source, std::int32_t source_table, std::int32_t source_ref,
                             std::int32_t destination_table, std::int32_t destination_ref,
                             std::int32_t flags);

// --- reserved sequences ---
void ReserveSequences();
void ClearReservedSeqs();
std::int32_t ReservedSeqsWithin(std::int32_t n);
std::int32_t NextFilledReservedSeq(std::int32_t* index);
std::int32_t TakeFilledReservedSeq(std::int16_t* value);
void ShowRecordingAsSequence();
void HideRecordingSequence();

// The engine hook of the same name, else the first empty sequence slot of
// the current song (-1: none).
std::int32_t FindFreeSeqRef(std::int32_t flag);

}  // namespace pdx
