// libFuzzer entry: arbitrary bytes given to the id3 parser of the audio-file services.
#include <cstddef>
#include <cstdint>

#include "audiofiles/audio_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pdx::ParseAudioFileForFuzzing(pdx::AudioFileParser::kId3, data, size);
  return 0;
}
