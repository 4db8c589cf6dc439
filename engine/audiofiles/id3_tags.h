// ID3 tags: ID3v2 tags (versions 2.2, 2.3, 2.4) at an offset of a data
// source and the ID3v1 block at the end of a file, read into an info
// dictionary; the encoder's gapless comment gives "encoding delay",
// "encoding drain" and "exact duration in frames".
#pragma once

#include <cstdint>
#include <string>

#include "audiofiles/audio_file_types.h"
#include "audiofiles/property_dictionary.h"

namespace pdx {

class DataSourceBase;

struct GaplessRecord {
  std::uint32_t first = 0;
  std::uint32_t encoding_delay = 0;
  std::uint32_t encoding_drain = 0;
  std::uint64_t total_frames = 0;
};

// Reads the tag at `offset`; read errors end the walk quietly. The gapless
// values, when found, also go to *gapless.
void ReadId3Tag(DataSourceBase* source, std::int64_t offset, PropertyDictionary* dictionary,
                GaplessRecord* gapless);
// The ID3v1 block in the last 128 bytes.
OSStatus ReadId3v1Block(PropertyDictionary* dictionary, DataSourceBase* source);
void AppendComment(PropertyDictionary* dictionary, const std::string& text);
OSStatus ParseSMPB(const std::string& text, GaplessRecord* record);
// The ID3v1 genre name of a number (null above 147).
const char* Id3GenreName(unsigned number);

}  // namespace pdx
