// Conversion of song data between big-endian (the order songs keep in
// memory and in stored data) and the other byte order, in which a
// little-endian machine stores the same stream. Every field this engine
// knows is turned by its width: the header fields, boundary words and
// slots, the size words of all blocks, sequence headers and track entries,
// events, and the fields of audio-file and text records. Unknown bytes and
// the song-object block (whose persistence layer reads either order) stay
// as they are.
//
// The walk reads the stream's structure in the order it is in before a
// field is turned, so one function serves both directions, and it never
// reads or writes outside the data: a structure that points outside it
// makes the stream unusable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pdx {

class CSong;
struct DocStruct;

enum class SongDataOrder {
  kFromOtherOrder,  // the data is in the other byte order; make it big-endian
  kToOtherOrder,    // the data is big-endian; write it in the other order
};

// One header field that is turned by its width.
struct SongHeaderField {
  std::uint16_t offset;
  std::uint8_t width;  // 2, 4 or 8 (8: two 32-bit words)
};

// True for the tables whose every block is a sequence: a sequence header
// and an event list (signatures, tempo, markers, sequences and the other
// event lists).
bool IsSequenceTable(std::int32_t table) noexcept;

// The known multi-byte fields of the song header (no two overlap).
std::span<const SongHeaderField> SongHeaderSwapFields();

// Converts the stream in place; 0, or -1 when the stream is unusable (then
// nothing was changed).
std::int32_t SwapSongData(std::span<std::uint8_t> data, SongDataOrder order);

// Converts a song stream in the other byte order that lies in the area
// (data_size bytes) to big-endian; non-zero when it is unusable. The flag
// is 0 for that direction and 1 for writing the other order.
std::int32_t SwapProjectData(CSong* area, std::size_t data_size, std::int32_t flag);

// The song data of a document as a little-endian machine stores it: the
// song objects are written in that order first (their block is not turned
// by the conversion), then the rest is converted. Empty when the document
// has no song data. For tools and tests; the document's song is left as
// it was saved.
std::vector<std::uint8_t> CopySongDataInOtherOrder(DocStruct* document);

}  // namespace pdx
