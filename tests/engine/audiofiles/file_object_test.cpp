#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "audiofiles/audio_file_interface.h"
#include "audiofiles/audio_file_object.h"
#include "audiofiles/bit_reader.h"
#include "audiofiles/format_registry.h"
#include "audiofiles/snd_file.h"
#include "audiofiles/stream_manager.h"
#include "audiofiles_test_support.h"
#include "base/endian.h"

namespace pdx {
namespace {

using testing::Pcm;
using testing::ScratchFolder;

// A file object over raw bytes that counts its header writes.
class RawFile final : public AudioFileFormatBase {
 public:
  explicit RawFile(std::uint32_t type = Fcc("raw ")) : AudioFileFormatBase(type) {}
  bool IsDataFormatSupported(const AudioStreamBasicDescription*) override { return true; }
  OSStatus ReadHeader(std::uint8_t) override {
    std::int64_t size = 0;
    FileSize(&size);
    byte_count_ = size;
    if (data_format_.mBytesPerPacket) packet_count_ = size / data_format_.mBytesPerPacket;
    return 0;
  }
  OSStatus UpdateSizesInHeader() override {
    ++header_writes;
    return 0;
  }
  void AddPacket(std::uint32_t frames) { AppendPacket({0, frames, 100, 0}); }
  int header_writes = 0;
};

void CountCall(void* refcon) { ++*static_cast<int*>(refcon); }

class FileObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("raw.bin");
    testing::WriteBytes(path_, std::vector<std::uint8_t>(400, 7));
    const auto f = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kPacked);
    ASSERT_EQ(file_.SetDataFormat(&f), 0);
    ASSERT_EQ(file_.OpenAtPath(path_.c_str(), 0, 3), 0);
  }
  ScratchFolder folder_;
  std::string path_;
  RawFile file_;
};

TEST_F(FileObjectTest, ReadsStopAtTheEndOfTheData) {
  std::uint8_t buffer[64];
  int calls = 0;
  AudioFileCompletion completion{&CountCall, &calls};
  std::uint32_t n = 16;
  EXPECT_EQ(file_.ReadBytes({}, 400, &n, &completion, buffer), afstatus::kEndOfFile);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(calls, 1);
  n = 64;
  EXPECT_EQ(file_.ReadBytes({}, 380, &n, nullptr, buffer), afstatus::kEndOfFile);
  EXPECT_EQ(n, 20u);
  std::uint32_t packets = 0, bytes = 0;
  EXPECT_EQ(file_.ReadPackets({}, &bytes, nullptr, 0, &packets, nullptr, buffer), afstatus::kParam);
  packets = 10;
  EXPECT_EQ(file_.ReadPackets({}, &bytes, nullptr, 95, &packets, nullptr, buffer), afstatus::kEndOfFile);
  EXPECT_EQ(packets, 5u);
  EXPECT_EQ(bytes, 20u);
}

TEST_F(FileObjectTest, CountsOnlyShrinkAndRewriteTheHeaderAtOnce) {
  std::int64_t bigger = 401, smaller = 200;
  EXPECT_EQ(file_.SetProperty(Fcc("bcnt"), 8, &bigger), afstatus::kOperationNotSupported);
  ASSERT_EQ(file_.defer_size_updates(), 1u);
  EXPECT_EQ(file_.SetProperty(Fcc("bcnt"), 8, &smaller), 0);
  EXPECT_EQ(file_.header_writes, 1);
  EXPECT_EQ(file_.GetPacketCount(), 50);
  EXPECT_EQ(file_.defer_size_updates(), 1u);
  std::int64_t packets = 60;
  EXPECT_EQ(file_.SetProperty(Fcc("pcnt"), 8, &packets), afstatus::kOperationNotSupported);
  EXPECT_EQ(file_.SetProperty(Fcc("bcnt"), 4, &smaller), afstatus::kBadPropertySize);
}

TEST_F(FileObjectTest, WritesPastTheEndOfANonOptimizedFileAreRefused) {
  file_.set_optimized(0);
  const std::uint8_t data[8] = {};
  std::uint32_t n = 8;
  EXPECT_EQ(file_.WriteBytes({}, 396, &n, nullptr, data), afstatus::kNotOptimized);
  EXPECT_EQ(testing::ReadAll(path_).size(), 400u);
  n = 4;
  EXPECT_EQ(file_.WriteBytes({}, 396, &n, nullptr, data), 0);
}

TEST_F(FileObjectTest, ANewPacketSizeRecountsThePackets) {
  ASSERT_EQ(file_.GetPacketCount(), 100);
  auto f = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kPacked);
  f.mChannelsPerFrame = 4;
  f.mBytesPerFrame = f.mBytesPerPacket = 8;
  EXPECT_EQ(file_.SetDataFormat(&f), 0);
  EXPECT_EQ(file_.GetPacketCount(), 50);
  EXPECT_EQ(file_.max_packet_size(), 8u);
  auto bad = Pcm(44100, 2, 16, fmtflag::kSignedInteger);
  bad.mBytesPerFrame = bad.mBytesPerPacket = 3;
  EXPECT_FALSE(file_.IsDataFormatValid(&bad));
}

TEST(FileObjectPacketsTest, VariablePacketsTranslateFramesBothWays) {
  RawFile file;
  AudioStreamBasicDescription f{};
  f.mFormatID = Fcc("aac ");
  f.mSampleRate = 44100;
  ASSERT_EQ(file.SetDataFormat(&f), 0);
  file.AddPacket(1024);
  file.AddPacket(2048);
  EXPECT_EQ(file.max_packet_size(), 100u);
  struct Case {
    std::uint32_t code;
    std::int64_t in;
    OSStatus status;
    std::int64_t packet, frame;
    std::uint32_t offset;
  } cases[] = {
      {Fcc("pkfr"), 1, 0, 1, 1024, 0},
      {Fcc("frpk"), 1500, 0, 1, 1500, 476},
      {Fcc("frpk"), 1024, 0, 1, 1024, 0},
      {Fcc("frpk"), 3072, afstatus::kInvalidPacket, 0, 0, 0},
      {Fcc("pkfr"), 2, afstatus::kInvalidPacket, 0, 0, 0},
  };
  for (const auto& c : cases) {
    AudioFramePacketTranslation t;
    if (c.code == Fcc("pkfr")) t.packet = c.in; else t.frame = c.in;
    std::uint32_t size = sizeof t;
    ASSERT_EQ(file.GetProperty(c.code, &size, &t), c.status) << c.in;
    if (c.status != 0) continue;
    EXPECT_EQ(t.packet, c.packet);
    EXPECT_EQ(t.frame, c.frame);
    EXPECT_EQ(t.frame_offset_in_packet, c.offset);
  }
}

TEST(FileObjectPropertiesTest, CatalogTypeStatisticsAndInfo) {
  RawFile aifc(Fcc("AIFC"));
  std::uint32_t type = 0, size = 4;
  ASSERT_EQ(aifc.GetProperty(Fcc("#fmt"), &size, &type), 0);
  EXPECT_EQ(type, Fcc("AIFF"));
  EXPECT_EQ(aifc.GetPropertyInfo(Fcc("zzzz"), nullptr, nullptr), afstatus::kUnsupportedProperty);

  ASSERT_EQ(AudioFileStreamingStart(), 0);
  StreamStatisticsRecord record;
  record.index = 255;
  void* pointer = &record;
  size = sizeof pointer;
  ASSERT_EQ(aifc.GetProperty(Fcc("iost"), &size, &pointer), 0);
  EXPECT_EQ(pointer, nullptr);
  record.index = 7;
  record.words[1] = 99;
  pointer = &record;
  ASSERT_EQ(aifc.SetProperty(Fcc("iost"), sizeof pointer, &pointer), 0);
  ASSERT_EQ(aifc.GetProperty(Fcc("iost"), &size, &pointer), 0);
  EXPECT_EQ(static_cast<StreamStatisticsRecord*>(pointer)->words[1], 99u);
  ASSERT_EQ(AudioFileStreamingStop(), 0);

  auto f = Pcm(48000, 1, 16, fmtflag::kSignedInteger | fmtflag::kPacked);
  ASSERT_EQ(aifc.SetDataFormat(&f), 0);
  aifc.SetPacketCountField(72000);
  foundation::Dictionary* info = nullptr;
  size = sizeof info;
  ASSERT_EQ(aifc.GetProperty(Fcc("info"), &size, &info), 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->at("approximate duration in seconds").as_string(), "1.5");
  delete info;
}

// --- NeXT/Sun ---

class SndTest : public ::testing::Test {
 protected:
  AudioFileRef* Open(const std::vector<std::uint8_t>& bytes, OSStatus expect = 0) {
    const std::string path = folder_.File("t.au");
    testing::WriteBytes(path, bytes);
    AudioFileRef* ref = nullptr;
    EXPECT_EQ(AudioFileRefOpenAtPath(path.c_str(), 0, 1, 0, nullptr, nullptr, &ref), expect);
    return ref;
  }
  static AudioStreamBasicDescription Format(AudioFileRef* ref) {
    AudioStreamBasicDescription f{};
    std::uint32_t size = sizeof f;
    EXPECT_EQ(AudioFileRefGetProperty(ref, Fcc("dfmt"), &size, &f), 0);
    return f;
  }
  static std::int64_t Get64(AudioFileRef* ref, std::uint32_t code) {
    std::int64_t v = 0;
    std::uint32_t size = 8;
    EXPECT_EQ(AudioFileRefGetProperty(ref, code, &size, &v), 0);
    return v;
  }
  ScratchFolder folder_;
};

TEST_F(SndTest, HeadersAreReadAsTheyStand) {
  // 12 bytes of text after the header: the data starts at 40.
  AudioFileRef* ref = Open(testing::SndFile(40, 12, 3, 0xFFFFAC44u, 2, std::vector<std::uint8_t>(12, 1)));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(Get64(ref, Fcc("doff")), 40);
  EXPECT_EQ(Format(ref).mSampleRate, 44100.0);
  EXPECT_EQ(Get64(ref, Fcc("pcnt")), 3);
  EXPECT_EQ(AudioFileRefClose(ref), 0);

  // Size unknown: the data runs to the end of the file.
  ref = Open(testing::SndFile(28, 0xFFFFFFFFu, 4, 48000, 2, std::vector<std::uint8_t>(60, 0)));
  ASSERT_NE(ref, nullptr);
  const auto f = Format(ref);
  EXPECT_EQ(f.mBytesPerFrame, 6u);
  EXPECT_EQ(Get64(ref, Fcc("bcnt")), 60);
  EXPECT_EQ(Get64(ref, Fcc("pcnt")), 10);
  AudioFileRefClose(ref);

  EXPECT_EQ(Open(testing::SndFile(28, 0, 9, 8000, 1, {}), afstatus::kUnsupportedDataFormat), nullptr);
}

TEST_F(SndTest, WritableFormats) {
  SndHeader h;
  struct Case {
    std::uint32_t bits, flags;
    OSStatus status;
    std::uint32_t encoding;
  } cases[] = {
      {16, fmtflag::kSignedInteger | fmtflag::kPacked, afstatus::kUnsupportedDataFormat, 0},
      {8, fmtflag::kSignedInteger | fmtflag::kPacked, 0, 2},
      {24, fmtflag::kSignedInteger | fmtflag::kBigEndian, 0, 4},
      {64, fmtflag::kFloat | fmtflag::kBigEndian, 0, 7},
      {20, fmtflag::kSignedInteger | fmtflag::kBigEndian, afstatus::kUnsupportedDataFormat, 0},
  };
  for (const auto& c : cases) {
    const auto f = Pcm(22050.7, 2, c.bits, c.flags);
    ASSERT_EQ(SndEncodingForFormat(&f, &h), c.status) << c.bits;
    if (c.status == 0) {
      EXPECT_EQ(h.encoding, c.encoding);
      EXPECT_EQ(h.sample_rate, 22050u);
      EXPECT_EQ(h.data_location, 28u);
    }
  }
}

TEST_F(SndTest, CreatedFilesKeepTheirSizesInTheHeader) {
  const std::string path = folder_.File("new.au");
  const auto f = Pcm(8000, 1, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefCreateAtPath(path.c_str(), 0, 3, Fcc("NeXT"), &f, nullptr, &ref), 0);
  std::int16_t samples[100];
  for (int i = 0; i < 100; ++i) samples[i] = static_cast<std::int16_t>(i * 300 - 15000);
  std::vector<std::uint8_t> be;
  for (auto s : samples) testing::PutBE16(be, static_cast<std::uint16_t>(s));
  AudioFileRequest w;
  w.requestCount = 100;
  w.byteCount = 200;
  w.buffer = be.data();
  ASSERT_EQ(AudioFileRefWrite(ref, &w), 0);
  EXPECT_EQ(w.actualCount, 100u);
  ASSERT_EQ(AudioFileRefClose(ref), 0);
  const auto bytes = testing::ReadAll(path);
  ASSERT_EQ(bytes.size(), 228u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(bytes.data() + 8), 200u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 28, bytes.end()), be);
}

}  // namespace
}  // namespace pdx
