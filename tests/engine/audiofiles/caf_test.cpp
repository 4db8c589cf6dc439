#include <gtest/gtest.h>

#include <cstring>

#include "audiofiles/audio_file_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/caf_file.h"
#include "audiofiles_test_support.h"
#include "base/endian.h"

namespace pdx {
namespace {

using testing::Pcm;
using testing::ScratchFolder;

CafFileObject* CafOf(AudioFileRef* ref) { return static_cast<CafFileObject*>(ref->converters[0]->file()); }

class CafTest : public ::testing::Test {
 protected:
  AudioFileRef* Create(std::uint32_t frames = 0) {
    const auto f = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
    AudioFileRef* ref = nullptr;
    EXPECT_EQ(AudioFileRefCreateAtPath(path_.c_str(), 0, 3, Fcc("caff"), &f, nullptr, &ref), 0);
    if (frames) {
      std::vector<std::uint8_t> data(frames * 4);
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
      AudioFileRequest w;
      w.requestCount = frames;
      w.byteCount = static_cast<std::uint32_t>(data.size());
      w.buffer = data.data();
      EXPECT_EQ(AudioFileRefWrite(ref, &w), 0);
    }
    return ref;
  }
  ScratchFolder folder_;
  std::string path_ = folder_.File("t.caf");
};

TEST_F(CafTest, NewFilesAre4096BytesAndChunksFillFreeSpace) {
  AudioFileRef* ref = Create();
  ASSERT_NE(ref, nullptr);
  CafFileObject* caf = CafOf(ref);
  std::uint32_t types[4] = {};
  std::uint32_t size = sizeof types;
  ASSERT_EQ(caf->GetProperty(Fcc("chid"), &size, types), 0);
  EXPECT_EQ(types[0], Fcc("data"));
  EXPECT_EQ(types[1], Fcc("desc"));
  EXPECT_EQ(types[2], Fcc("free"));
  std::vector<std::uint8_t> hundred(100, 1);
  ASSERT_EQ(caf->AddChunk(Fcc("abcd"), 100, hundred.data()), 0);
  ASSERT_EQ(caf->chunks().size(), 4u);
  EXPECT_EQ(caf->chunks()[1].offset, 52);
  EXPECT_EQ(caf->chunks()[2].type, Fcc("free"));
  EXPECT_EQ(caf->chunks()[2].size, 3916);
  EXPECT_EQ(caf->chunks()[2].offset, 164);
  std::vector<std::uint8_t> big(3905, 2);  // surplus 11: does not fit
  ASSERT_EQ(caf->AddChunk(Fcc("wxyz"), 3905, big.data()), 0);
  EXPECT_EQ(caf->optimized(), 0u);
  ASSERT_EQ(caf->Optimize(), 0);
  EXPECT_EQ(caf->optimized(), 1u);
  EXPECT_EQ(caf->data_offset() % 4096, 0);
  ASSERT_EQ(AudioFileRefClose(ref), 0);

  std::remove(path_.c_str());
  ref = Create();
  ASSERT_EQ(AudioFileRefClose(ref), 0);
  const auto b = testing::ReadAll(path_);
  ASSERT_EQ(b.size(), 4096u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(b.data()), Fcc("caff"));
  EXPECT_EQ(base::LoadBE<std::uint32_t>(b.data() + 8), Fcc("desc"));
  EXPECT_EQ(base::LoadBE<std::uint32_t>(b.data() + 52), Fcc("free"));
  EXPECT_EQ(base::LoadBE<std::uint64_t>(b.data() + 56), 4016u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(b.data() + 4080), Fcc("data"));
  EXPECT_EQ(base::LoadBE<std::uint64_t>(b.data() + 4084), 4u);
}

TEST_F(CafTest, AudioSurvivesMetadataAndReadsBack) {
  AudioFileRef* ref = Create(1000);
  ASSERT_NE(ref, nullptr);
  std::vector<std::string> names = {"one", "two"};
  std::vector<std::uint8_t> list(MarkerListSize(2));
  auto* markers = reinterpret_cast<AudioFileMarkerList*>(list.data());
  markers->count = 2;
  markers->markers[0] = {5.0, &names[0], 1};
  markers->markers[1] = {900.25, &names[1], 2};
  ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("mkls"), static_cast<std::uint32_t>(list.size()), list.data()), 0);
  foundation::Dictionary info{{"title", foundation::Value("x")}};
  foundation::Dictionary* info_ptr = &info;
  ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("info"), sizeof info_ptr, &info_ptr), 0);
  info["title"] = foundation::Value("second");
  ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("info"), sizeof info_ptr, &info_ptr), 0);
  ASSERT_EQ(AudioFileRefClose(ref), 0);

  ASSERT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, 0, nullptr, nullptr, &ref), 0);
  std::int64_t offset = 0, packets = 0;
  std::uint32_t size = 8;
  ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("doff"), &size, &offset), 0);
  EXPECT_EQ(offset, 4096);
  ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("pcnt"), &size, &packets), 0);
  EXPECT_EQ(packets, 1000);
  std::vector<std::uint8_t> out(MarkerListSize(2));
  size = static_cast<std::uint32_t>(out.size());
  ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("mkls"), &size, out.data()), 0);
  auto* got = reinterpret_cast<AudioFileMarkerList*>(out.data());
  ASSERT_EQ(got->count, 2u);
  EXPECT_EQ(got->markers[1].frame_position, 900.25);
  ASSERT_NE(got->markers[1].name, nullptr);
  EXPECT_EQ(*static_cast<std::string*>(got->markers[1].name), "two");
  for (std::uint32_t i = 0; i < 2; ++i) delete static_cast<std::string*>(got->markers[i].name);
  foundation::Dictionary* read = nullptr;
  size = sizeof read;
  ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("info"), &size, &read), 0);
  EXPECT_EQ(read->at("title").as_string(), "second");
  delete read;
  std::uint32_t count = 0;
  ASSERT_EQ(AudioFileRefCountUserData(ref, Fcc("info"), &count), 0);
  EXPECT_EQ(count, 1u);
  std::vector<std::uint8_t> frames(4 * 10);
  AudioFileRequest r;
  r.position = 990;
  r.requestCount = 10;
  r.buffer = frames.data();
  ASSERT_EQ(AudioFileRefRead(ref, &r), 0);
  EXPECT_EQ(frames[0], static_cast<std::uint8_t>(990 * 4));
  ASSERT_EQ(AudioFileRefClose(ref), 0);
}

TEST_F(CafTest, PacketTablesAndTheirLimits) {
  std::uint8_t v[5];
  ASSERT_EQ(EncodeVariableLength(300, v), 2u);
  EXPECT_EQ(v[0], 0x82);
  EXPECT_EQ(v[1], 0x2C);
  ASSERT_EQ(EncodeVariableLength(0x10000000, v), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(v, v + 5), (std::vector<std::uint8_t>{0x81, 0x80, 0x80, 0x80, 0x00}));
  ASSERT_EQ(EncodeVariableLength(0x7F, v), 1u);

  // A variable-packet file: 3 packets of 1024 frames, the third entry damaged.
  std::vector<std::uint8_t> b;
  testing::PutBE32(b, Fcc("caff"));
  testing::PutBE16(b, 1);
  testing::PutBE16(b, 0);
  auto chunk = [&](const char (&type)[5], std::uint64_t size) {
    testing::PutBE32(b, Fcc(type));
    testing::PutBE32(b, static_cast<std::uint32_t>(size >> 32));
    testing::PutBE32(b, static_cast<std::uint32_t>(size));
  };
  chunk("desc", 32);
  const double rate = 44100;
  std::uint64_t bits;
  std::memcpy(&bits, &rate, 8);
  testing::PutBE32(b, static_cast<std::uint32_t>(bits >> 32));
  testing::PutBE32(b, static_cast<std::uint32_t>(bits));
  testing::PutBE32(b, Fcc("aac "));
  testing::PutBE32(b, 0);
  testing::PutBE32(b, 0);     // variable bytes
  testing::PutBE32(b, 1024);  // frames per packet
  testing::PutBE32(b, 2);
  testing::PutBE32(b, 0);
  chunk("pakt", 24 + 2 + 1 + 6);
  testing::PutBE32(b, 0);
  testing::PutBE32(b, 3);
  testing::PutBE32(b, 0);
  testing::PutBE32(b, 3000);
  testing::PutBE32(b, 0);
  testing::PutBE32(b, 0);
  b.insert(b.end(), {0x82, 0x2C, 0x64, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01});
  chunk("data", 4 + 400);
  testing::PutBE32(b, 0);
  b.insert(b.end(), 400, 0x55);
  testing::WriteBytes(path_, b);
  AudioFileRef* ref = nullptr;
  ASSERT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, 0, nullptr, nullptr, &ref), 0);
  CafFileObject* caf = CafOf(ref);
  ASSERT_NE(caf->GetPacketTable(false), nullptr);
  EXPECT_EQ(caf->GetPacketTable(false)->size(), 2u);
  EXPECT_EQ(caf->GetPacketCount(), 3);
  EXPECT_EQ(caf->max_packet_size(), 300u);
  std::vector<std::uint8_t> buffer(1000);
  AudioStreamPacketDescription d[4];
  std::uint32_t n = 4, bytes = 0;
  EXPECT_EQ(caf->ReadPacketsWithTable({}, &bytes, d, 0, &n, buffer.data()), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(bytes, 400u);
  EXPECT_EQ(d[1].mStartOffset, 300);
  n = 1;
  EXPECT_EQ(caf->ReadPacketsWithTable({}, &bytes, d, 2, &n, buffer.data()), afstatus::kEndOfFile);
  EXPECT_EQ(n, 0u);
  std::uint8_t pnfo[16] = {};
  const std::int64_t wrong = 1;
  std::memcpy(pnfo, &wrong, 8);
  EXPECT_EQ(caf->SetProperty(Fcc("pnfo"), 16, pnfo), afstatus::kParam);
  std::uint32_t size = 16;
  ASSERT_EQ(caf->GetProperty(Fcc("pnfo"), &size, pnfo), 0);
  std::int64_t valid;
  std::memcpy(&valid, pnfo, 8);
  EXPECT_EQ(valid, 3000);
  ASSERT_EQ(AudioFileRefClose(ref), 0);

  // Cut short and damaged forms are refused.
  for (std::size_t keep : {std::size_t{4}, std::size_t{20}, std::size_t{60}}) {
    testing::WriteBytes(path_, std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep)));
    EXPECT_EQ(AudioFileRefOpenAtPath(path_.c_str(), 0, 1, Fcc("caff"), nullptr, nullptr, &ref), afstatus::kInvalidFile) << keep;
  }
}

}  // namespace
}  // namespace pdx
