// Streams, field routines, the record convention and the file stream; a
// bounded, seeded fuzz pass over damaged records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "core/crc_stream.h"
#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/stream.h"
#include "toolbox/files.h"

namespace pdx::guikit {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(MemoryStreamTest, IntegerByteOrders) {
  const struct {
    std::int32_t order;
    Bytes want;
  } cases[] = {{0, {0x12, 0x34}}, {1, {0x34, 0x12}}, {2, {0x12, 0x34}}};
  for (const auto& c : cases) {
    Bytes buf(2);
    GMemoryStream s(buf.data(), 2, c.order);
    const std::uint16_t v = 0x1234;
    EXPECT_TRUE(s.WriteInt(&v, 2));
    EXPECT_EQ(buf, c.want) << c.order;
    s.Seek(0, GStream::kFromStart);
    std::uint16_t back = 0;
    EXPECT_TRUE(s.ReadInt(&back, 2));
    EXPECT_EQ(back, 0x1234);
  }
  Bytes buf(8);
  GMemoryStream s(buf.data(), 8, 1);
  const double d = 1.0;  // 0x3FF0000000000000
  EXPECT_TRUE(s.WriteFloat(&d, 8));
  EXPECT_EQ(buf, (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  GMemoryStream be(buf.data(), 8, 0);
  be.WriteFloat(&d, 8);
  EXPECT_EQ(buf, (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  // Unsupported widths write nothing and fail.
  const std::int64_t wide = 1;
  GMemoryStream w(buf.data(), 8, 0);
  EXPECT_FALSE(w.WriteInt(&wide, 8));
  EXPECT_FALSE(w.WriteFloat(&wide, 2));
  EXPECT_EQ(w.GetPosition(), 0u);
}

TEST(MemoryStreamTest, ShortTransfersAreReportedAndMarkTheStream) {
  Bytes buf(10, 0);
  GMemoryStream s(buf.data(), 10, 2);
  EXPECT_TRUE(s.Seek(8, GStream::kFromStart));
  const unsigned char four[4] = {1, 2, 3, 4};
  std::uint32_t done = 99;
  EXPECT_FALSE(s.Write(four, 4, done));
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(s.GetPosition(), 10u);
  EXPECT_EQ(buf[8], 1);
  EXPECT_EQ(buf[9], 2);
  EXPECT_TRUE(s.Failed());
  s.ClearError();
  // A short number read answers false and gives 0.
  s.Seek(9, GStream::kFromStart);
  std::int32_t v = 77;
  EXPECT_FALSE(s.ReadInt(&v, 4));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(s.Failed());
}

TEST(MemoryStreamTest, SeekSizeAndPositionedTransfers) {
  Bytes buf(16, 0);
  GMemoryStream s(buf.data(), 16, 2);
  EXPECT_TRUE(s.Seek(0, GStream::kFromEnd));
  EXPECT_EQ(s.GetPosition(), 16u);
  EXPECT_FALSE(s.Seek(20, GStream::kFromEnd));  // wraps, clamped
  EXPECT_EQ(s.GetPosition(), 16u);
  s.SetSize(4);
  EXPECT_EQ(s.GetPosition(), 4u);
  s.SetSize(16);
  s.Seek(3, GStream::kFromStart);
  std::uint32_t done = 0;
  EXPECT_TRUE(s.WriteAt(10, "xy", 2, done));
  EXPECT_EQ(s.GetPosition(), 3u);
  EXPECT_EQ(buf[10], 'x');
  char two[2];
  EXPECT_TRUE(s.ReadAt(10, two, 2, done));
  EXPECT_EQ(s.GetPosition(), 3u);
  EXPECT_TRUE(s.WriteAt(0, nullptr, 0, done));
  EXPECT_FALSE(s.ReadAt(0, two, 0, done));
  EXPECT_TRUE(s.WriteExact(nullptr, 0));
  EXPECT_FALSE(s.ReadExact(two, 0));
}

TEST(StreamTest, OpenAndCloseAlternate) {
  Bytes buf(4);
  GMemoryStream s(buf.data(), 4, 2);
  EXPECT_THROW(s.Close(), GSystemException);
  EXPECT_TRUE(s.Open());
  EXPECT_THROW(s.Open(), GSystemException);
  EXPECT_TRUE(s.Close());
  GMemoryStream w(buf.data(), 4, 2);
  EXPECT_TRUE(w.CanRead());
  EXPECT_FALSE(w.CanWrite());
}

TEST(FieldRoutinesTest, ColourPointAndMatrixLayouts) {
  Bytes buf(64, 0);
  GMemoryStream s(buf.data(), 64, 1);  // little-endian numbers
  WriteColor(s, GColor(0x80, 0x11, 0x22, 0x33));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{0x11, 0x22, 0x33, 0x80}));
  // Points and matrices are raw big-endian whatever the stream's order.
  WritePoint(s, GGeoPoint<GFloat32>(1.0f, -2.0f));
  EXPECT_EQ(Bytes(buf.begin() + 4, buf.begin() + 12), (Bytes{0x3F, 0x80, 0, 0, 0xC0, 0x00, 0, 0}));
  s.Seek(0, GStream::kFromStart);
  GColor c;
  ReadColor(s, c);
  EXPECT_EQ(c, GColor(0x80, 0x11, 0x22, 0x33));
  GGeoPoint<GFloat32> p;
  ReadPoint(s, p);
  EXPECT_EQ(p, GGeoPoint<GFloat32>(1.0f, -2.0f));
}

TEST(FieldRoutinesTest, StringsRectsAndMatricesRoundTrip) {
  Bytes buf(256, 0);
  GMemoryStream s(buf.data(), 256, 2);
  GAffineTransform m;
  m.Rotate(0.5f);
  m.Translate(3, 4);
  WriteString(s, "knob");
  WriteString(s, "");
  WriteIntRect(s, GGeoRect<SInt32>(-1, 2, 300000, -4));
  WriteFloatRect(s, GGeoRect<GFloat32>(0.5f, 1, 2, 3));
  WriteMatrix(s, m);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 8), (Bytes{0, 0, 0, 4, 'k', 'n', 'o', 'b'}));
  s.Seek(0, GStream::kFromStart);
  std::string a = "x", b = "y";
  GGeoRect<SInt32> ri;
  GGeoRect<GFloat32> rf;
  GAffineTransform back;
  ReadString(s, a);
  ReadString(s, b);
  ReadIntRect(s, ri);
  ReadFloatRect(s, rf);
  ReadMatrix(s, back);
  EXPECT_EQ(a, "knob");
  EXPECT_EQ(b, "");
  EXPECT_EQ(ri, GGeoRect<SInt32>(-1, 2, 300000, -4));
  EXPECT_EQ(rf, GGeoRect<GFloat32>(0.5f, 1, 2, 3));
  EXPECT_EQ(back, m);
  EXPECT_FALSE(s.Failed());
}

// A record of the kind the framework stores: tag "TEST", versions 1 and 2.
struct TestRecord {
  std::int32_t number = 0;
  GGeoRect<GFloat32> frame;
  GColor colour;
  GGeoPoint<GFloat32> origin;
  GAffineTransform transform;
  std::string name;
  std::int16_t extra = 0;  // version 2

  friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

constexpr std::uint32_t kTestTag = GTag("TEST");

void WriteTestRecord(GStream& s, const TestRecord& r, std::int32_t version) {
  WriteRecordHeader(s, kTestTag, version);
  WriteInt32(s, r.number);
  WriteFloatRect(s, r.frame);
  WriteColor(s, r.colour);
  WritePoint(s, r.origin);
  WriteMatrix(s, r.transform);
  WriteString(s, r.name);
  if (version >= 2) WriteInt16(s, r.extra);
}

void ReadTestRecord(GStream& s, TestRecord& r) {
  const std::int32_t version = ReadRecordHeader(s, kTestTag);
  GThrowIf(version != 1 && version != 2 ? 1 : 0);
  TestRecord in;
  in.number = ReadInt32(s);
  ReadFloatRect(s, in.frame);
  ReadColor(s, in.colour);
  ReadPoint(s, in.origin);
  ReadMatrix(s, in.transform);
  ReadString(s, in.name);
  if (version >= 2) in.extra = ReadInt16(s);
  GThrowIfStreamFailed(s);
  r = in;
}

TestRecord Sample() {
  TestRecord r;
  r.number = -123456;
  r.frame = GGeoRect<GFloat32>(1, 2, 30.5f, 40);
  r.colour = GColor(0x80, 1, 2, 3);
  r.origin = GGeoPoint<GFloat32>(7, 8);
  r.transform.Rotate(1.0f);
  r.name = "Meter Bridge";
  r.extra = 99;
  return r;
}

Bytes Encode(const TestRecord& r, std::int32_t version) {
  Bytes buf(512, 0);
  GMemoryStream s(buf.data(), 512, 2);
  WriteTestRecord(s, r, version);
  buf.resize(s.GetPosition());
  return buf;
}

void ExpectConditionalError(const Bytes& bytes) {
  TestRecord out;
  GMemoryStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 2);
  try {
    ReadTestRecord(s, out);
    FAIL() << "read a damaged record";
  } catch (const GSystemException& e) {
    EXPECT_EQ(e.Code(), 0);
    EXPECT_STREQ(e.what(), "conditional error");
  }
  EXPECT_LE(s.GetPosition(), bytes.size());
}

TEST(RecordTest, RoundTripAndByteOrders) {
  const TestRecord r = Sample();
  for (std::int32_t version : {1, 2}) {
    const Bytes bytes = Encode(r, version);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'T', 'E', 'S', 'T'}));
    TestRecord back;
    GMemoryStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
    ReadTestRecord(s, back);
    TestRecord want = r;
    if (version == 1) want.extra = 0;
    EXPECT_EQ(back, want);
    EXPECT_EQ(s.GetPosition(), bytes.size());
    // Read as little-endian the tag no longer matches.
    GMemoryStream swapped(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1);
    EXPECT_THROW(ReadTestRecord(swapped, back), GSystemException);
  }
}

TEST(RecordTest, WrongTagUnknownVersionAndOverlongStringFail) {
  Bytes bytes = Encode(Sample(), 1);
  Bytes wrong_tag = bytes;
  wrong_tag[0] = 'X';
  ExpectConditionalError(wrong_tag);
  Bytes wrong_version = bytes;
  wrong_version[7] = 3;
  ExpectConditionalError(wrong_version);
  // The name's length word sits 4 + 4 + 4 + 16 + 4 + 8 + 36 bytes in.
  Bytes long_name = bytes;
  long_name[76] = 0x7F;
  ExpectConditionalError(long_name);
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    ExpectConditionalError(Bytes(bytes.begin(), bytes.begin() + cut));
  }
}

// Mutated records: every damaged record either reads (the damage hit a
// value) or fails with "conditional error"; none reads past its bytes.
// The bytes live in a buffer of exactly their size, so ASan sees overruns.
TEST(RecordTest, FuzzMutatedRecords) {
  std::mt19937 rng(20261218);
  const Bytes base1 = Encode(Sample(), 1);
  const Bytes base2 = Encode(Sample(), 2);
  int failures = 0, reads = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = (round % 2) ? base1 : base2;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0:  // flip a byte
          bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
          break;
        case 1:  // cut the tail
          bytes.resize(rng() % (bytes.size() + 1));
          break;
        case 2:  // a huge or a plausible length where the name's length was
          if (bytes.size() >= 80) {
            const std::uint32_t len = (rng() % 2) ? rng() : rng() % 64;
            for (int i = 0; i < 4; ++i)
              bytes[76 + i] = static_cast<unsigned char>(len >> (24 - 8 * i));
          }
          break;
        default:  // insert a byte
          bytes.insert(bytes.begin() + static_cast<long>(rng() % (bytes.size() + 1)),
                       static_cast<unsigned char>(rng()));
          break;
      }
      if (bytes.empty()) break;
    }
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    GMemoryStream s(exact.get(), static_cast<std::uint32_t>(bytes.size()), 2);
    TestRecord out;
    try {
      ReadTestRecord(s, out);
      ++reads;
    } catch (const GSystemException& e) {
      ASSERT_STREQ(e.what(), "conditional error");
      ++failures;
    }
    ASSERT_LE(s.GetPosition(), bytes.size());
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(reads, 0);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "streams";
    std::filesystem::create_directories(dir_);
  }
  GFileSpec Spec(const char* name) {
    FSSpec spec{};
    EXPECT_EQ(toolbox::PathToSpec(dir_ / name, &spec), noErr);
    return GFileSpec(spec, 0, 0, 0);
  }
  std::filesystem::path dir_;
};

TEST_F(FileStreamTest, WritesBigEndianRecordsAndReadsThemBack) {
  const GFileSpec spec = Spec("cache.db");
  {
    GFileStream out(spec, GStream::kCreate | GStream::kWritable);
    ASSERT_TRUE(out.Open());
    WriteTestRecord(out, Sample(), 2);
    EXPECT_EQ(out.GetPosition(), out.GetSize());
    EXPECT_TRUE(out.Close());
  }
  const Bytes want = Encode(Sample(), 2);
  EXPECT_EQ(spec.Size(), want.size());
  GFileStream in(spec, GStream::kReadable);
  ASSERT_TRUE(in.Open());
  Bytes got(want.size());
  EXPECT_TRUE(in.ReadExact(got.data(), static_cast<std::uint32_t>(got.size())));
  EXPECT_EQ(got, want);
  in.Seek(0, GStream::kFromStart);
  TestRecord back;
  ReadTestRecord(in, back);
  EXPECT_EQ(back, Sample());
  // Not writable: a write is refused.
  std::uint32_t done = 5;
  EXPECT_FALSE(in.Write("x", 1, done));
  EXPECT_EQ(done, 0u);
  in.Close();
  EXPECT_THROW(in.Close(), GSystemException);
}

TEST_F(FileStreamTest, CreatingOverAnExistingFileStartsItEmpty) {
  const GFileSpec spec = Spec("index.idx");
  for (const char* text : {"a long first version", "short"}) {
    GFileStream out(spec, GStream::kCreate | GStream::kWritable);
    ASSERT_TRUE(out.Open()) << text;
    EXPECT_TRUE(out.WriteExact(text, static_cast<std::uint32_t>(std::strlen(text))));
    out.Close();
  }
  EXPECT_EQ(spec.Size(), 5u);
  EXPECT_TRUE(spec.Exists());
  EXPECT_TRUE(spec.Delete());
  EXPECT_FALSE(spec.Exists());
  EXPECT_TRUE(spec.Delete());  // already gone counts as deleted
  GFileStream missing(spec, GStream::kReadable);
  EXPECT_FALSE(missing.Open());
  EXPECT_TRUE(missing.IsOpen());  // the open bit is set before the file opens
  std::uint32_t done = 0;
  char c;
  EXPECT_FALSE(missing.Read(&c, 1, done));
}

}  // namespace
}  // namespace pdx::guikit

namespace pdx::guikit {
namespace {

TEST(CrcStreamTest, RunningCrcWithoutTheFinalComplement) {
  GCrcStream empty;
  EXPECT_EQ(empty.crc, 0xFFFFFFFFu);
  GCrcStream s;
  std::uint32_t done = 0;
  EXPECT_TRUE(s.Write("abc", 3, done));
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(s.crc, 0xCADBBE3Du);
  EXPECT_EQ(~s.crc, 0x352441C2u);
  EXPECT_EQ(s.GetPosition(), 3u);
  EXPECT_EQ(s.GetSize(), 3u);
  char buf[4];
  EXPECT_FALSE(s.Read(buf, 4, done));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(s.GetPosition(), 7u);
  // Numbers go in big-endian: a 32-bit 0x61626364 counts as "abcd".
  GCrcStream n, bytes;
  WriteUInt32(n, 0x61626364u);
  bytes.Write("abcd", 4, done);
  EXPECT_EQ(n.crc, bytes.crc);
}

}  // namespace
}  // namespace pdx::guikit
