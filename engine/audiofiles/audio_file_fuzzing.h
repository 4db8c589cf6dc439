// Arbitrary bytes given to one of the audio-file parsers, the way the
// fuzz targets and the corpus replay of the test suite use them: the bytes
// are opened as a file of that type, every frame is read as float, and the
// markers, layout, cookie and information dictionary are asked for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx {

enum class AudioFileParser { kAiff, kWave, kCaf, kSnd, kId3 };

// Returns the status of the open (0 when the bytes were accepted).
std::int32_t ParseAudioFileForFuzzing(AudioFileParser parser, const std::uint8_t* data,
                                      std::size_t size);

}  // namespace pdx
