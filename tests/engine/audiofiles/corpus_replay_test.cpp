// The fuzz corpus replayed by the suite (under the sanitizers in CI):
// every file the tools made opens and reads whole, and every cut and
// every byte flip of it is refused or read without harm.
#include <gtest/gtest.h>

#include <filesystem>

#include "audiofiles/audio_file_fuzzing.h"
#include "audiofiles_test_support.h"

namespace pdx {
namespace {

struct Folder {
  const char* name;
  AudioFileParser parser;
};

TEST(AudioFileCorpusTest, EveryCorpusFileReadsAndDamagedCopiesAreHarmless) {
  const Folder folders[] = {{"aiff", AudioFileParser::kAiff},
                            {"wave", AudioFileParser::kWave},
                            {"caf", AudioFileParser::kCaf},
                            {"snd", AudioFileParser::kSnd},
                            {"id3", AudioFileParser::kId3}};
  const std::filesystem::path root = std::filesystem::path(PDX_SOURCE_DIR) / "tests/fixtures/audiofiles";
  int files = 0;
  for (const auto& folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder.name)) {
      const auto bytes = testing::ReadAll(entry.path().string());
      ASSERT_FALSE(bytes.empty()) << entry.path();
      ++files;
      // Inputs the fuzzers found are kept as "damaged-*": refused, never read out of bounds.
      const bool found = entry.path().filename().string().rfind("damaged-", 0) == 0;
      const std::int32_t st = ParseAudioFileForFuzzing(folder.parser, bytes.data(), bytes.size());
      if (!found) {
        EXPECT_EQ(st, 0) << entry.path();
      }
      // Cuts through the header and the data.
      for (std::size_t keep = 0; keep < bytes.size(); keep += keep < 256 ? 7 : 997) {
        ParseAudioFileForFuzzing(folder.parser, bytes.data(), keep);
      }
      // Flipped bytes in the header.
      auto damaged = bytes;
      for (std::size_t at = 0; at < std::min<std::size_t>(damaged.size(), 160); at += 3) {
        damaged[at] ^= 0xFF;
        ParseAudioFileForFuzzing(folder.parser, damaged.data(), damaged.size());
        damaged[at] ^= 0xFF;
      }
    }
  }
  EXPECT_GE(files, 30);
}

}  // namespace
}  // namespace pdx
