#include "audiofiles/data_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>

#include "audiofiles/bit_reader.h"
#include "audiofiles/property_dictionary.h"
#include "audiofiles_test_support.h"

namespace pdx {
namespace {

using testing::ScratchFolder;

class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_.resize(10000);
    std::iota(bytes_.begin(), bytes_.end(), 0);
    path_ = folder_.File("data.bin");
    testing::WriteBytes(path_, bytes_);
    fd_ = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }
  ScratchFolder folder_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  int fd_ = -1;
};

// A source that records every read it is asked for.
class RecordingSource final : public DataSourceBase {
 public:
  explicit RecordingSource(DataSourceBase* inner) : DataSourceBase(false), inner_(inner) {}
  OSStatus GetSize(std::int64_t* out) override { return inner_->GetSize(out); }
  OSStatus SetSize(std::int64_t s) override { return inner_->SetSize(s); }
  OSStatus GetPosition(std::int64_t* out) override { return inner_->GetPosition(out); }
  OSStatus Read(std::uint16_t t0, std::uint16_t m, std::uint16_t t2, std::int64_t p,
                std::uint32_t n, void* b, std::uint32_t* a) override {
    reads.push_back({p, n});
    return inner_->Read(t0, m, t2, p, n, b, a);
  }
  OSStatus Write(std::uint16_t t0, std::uint16_t m, std::uint16_t t2, std::int64_t p,
                 std::uint32_t n, const void* b, std::uint32_t* a) override {
    return inner_->Write(t0, m, t2, p, n, b, a);
  }
  std::vector<std::pair<std::int64_t, std::uint32_t>> reads;

 private:
  DataSourceBase* inner_;
};

TEST_F(DataSourceTest, BufferedReadFetchesWholePagesAndCopiesTheWantedBytes) {
  DescriptorDataSource descriptor(fd_, 3, true);
  auto* recording = new RecordingSource(&descriptor);
  const int references = BufferedDataSource::SharedBufferReferences();
  {
    BufferedDataSource buffered(recording, 32768, 4096, true);
    ASSERT_EQ(buffered.SetBufferSize(32768), 0);
    std::uint8_t out[10] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(buffered.Read(0, kPositionFromStart, 0, 4090, 10, out, &got), 0);
    EXPECT_EQ(got, 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], bytes_[4090 + i]);
    ASSERT_EQ(recording->reads.size(), 1u);
    EXPECT_EQ(recording->reads[0], (std::pair<std::int64_t, std::uint32_t>{0, 8192}));

    // Bit 0 of tag0 goes straight to the descriptor.
    recording->reads.clear();
    ASSERT_EQ(buffered.Read(1, kPositionFromStart, 0, 4090, 10, out, &got), 0);
    ASSERT_EQ(recording->reads.size(), 1u);
    EXPECT_EQ(recording->reads[0], (std::pair<std::int64_t, std::uint32_t>{4090, 10}));

    // A read across the end gives what there is.
    ASSERT_EQ(buffered.Read(0, kPositionFromStart, 0, 9995, 10, out, &got), 0);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(out[4], bytes_[9999]);
  }
  EXPECT_EQ(BufferedDataSource::SharedBufferReferences(), references);
  fd_ = -1;  // the descriptor source closed it
}

TEST_F(DataSourceTest, DescriptorReadStatusesFollowTheBytesRead) {
  DescriptorDataSource source(fd_, 3, true);
  std::uint8_t out[16];
  std::uint32_t got = 99;
  struct Case {
    std::uint16_t mode;
    std::int64_t position;
    std::uint32_t count;
    OSStatus status;
    std::uint32_t got;
  } cases[] = {
      {3, 0, 4, afstatus::kParam, 99},               // bad position mode
      {kPositionFromStart, 9996, 8, afstatus::kEndOfFile, 4},  // partial read
      {kPositionFromStart, 100, 0, 0, 0},            // nothing asked
      {kPositionFromEnd, -4, 4, 0, 4},               // from the end
  };
  for (const auto& c : cases) {
    got = 99;
    EXPECT_EQ(source.Read(0, c.mode, 0, c.position, c.count, out, &got), c.status) << c.position;
    EXPECT_EQ(got, c.got) << c.position;
  }
  EXPECT_EQ(source.Read(0, kPositionFromStart, 0, 0, 4, nullptr, &got), afstatus::kParam);
  fd_ = -1;
}

TEST_F(DataSourceTest, BufferedReadsBeyondFourGigabytesUseTheWholePosition) {
  // A sparse file: only the bytes past 4 GiB are written.
  const std::int64_t far = (std::int64_t{1} << 32) + 4090;
  const std::uint8_t marker[6] = {1, 2, 3, 4, 5, 6};
  if (pwrite(fd_, marker, 6, far) != 6) GTEST_SKIP() << "no sparse files here";
  DescriptorDataSource* inner = new DescriptorDataSource(fd_, 3, true);
  BufferedDataSource buffered(inner, 32768, 4096, true);
  ASSERT_EQ(buffered.SetBufferSize(32768), 0);
  std::uint8_t out[6] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(buffered.Read(0, kPositionFromStart, 0, far, 6, out, &got), 0);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), std::vector<std::uint8_t>(marker, marker + 6));
  std::uint32_t size32 = 0;
  EXPECT_EQ(buffered.GetSize32(&size32), afstatus::kOffsetTooLarge);
  fd_ = -1;
}

TEST_F(DataSourceTest, SharedBufferFailureIsReportedAndReadsStillArrive) {
  ASSERT_EQ(BufferedDataSource::SharedBufferReferences(), 0) << "a file was left open";
  auto* inner = new DescriptorDataSource(fd_, 3, true);
  BufferedDataSource buffered(inner, 32768, 4096, true);
  BufferedDataSource::FailNextSharedAllocationForTesting();
  EXPECT_EQ(buffered.SetBufferSize(32768), afstatus::kMemFull);
  std::uint8_t out[4] = {};
  std::uint32_t got = 0;
  EXPECT_EQ(buffered.Read(0, kPositionFromStart, 0, 100, 4, out, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(out[0], bytes_[100]);
  // Setting the size again takes one reference only.
  EXPECT_EQ(buffered.SetBufferSize(32768), 0);
  EXPECT_EQ(buffered.SetBufferSize(65536), 0);
  EXPECT_EQ(BufferedDataSource::SharedBufferReferences(), 1);
  fd_ = -1;
}

TEST_F(DataSourceTest, EverySourceIsListedWhileItLives) {
  const std::size_t before = DataSourceBase::LiveCount();
  {
    DescriptorDataSource a(fd_, 1, false);
    ForkDataSource b(fd_, 1, false);
    EXPECT_EQ(DataSourceBase::LiveCount(), before + 2);
    std::size_t seen = 0;
    DataSourceBase::ForEach([&](DataSourceBase&) { ++seen; });
    EXPECT_EQ(seen, before + 2);
  }
  EXPECT_EQ(DataSourceBase::LiveCount(), before);
}

TEST_F(DataSourceTest, ForkSourceReadsAndWritesItsFork) {
  ForkDataSource fork(fd_, 3, false);
  std::uint8_t in[3] = {9, 8, 7}, out[3] = {};
  std::uint32_t n = 0;
  EXPECT_EQ(fork.Write(0, kPositionFromStart, 0, 20, 3, in, &n), 0);
  EXPECT_EQ(fork.Read(0, kPositionFromStart, 0, 20, 3, out, &n), 0);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(fork.Read(0, kPositionFromStart, 0, 0, 3, nullptr, &n), afstatus::kParam);
  std::int64_t v = 5;
  EXPECT_EQ(fork.GetPhysicalPosition(&v), -1);
  EXPECT_EQ(v, 0);
}

TEST(PropertyDictionaryTest, TypedReadsAndGuardedWrites) {
  auto dict = PropertyDictionary::NewMutable();
  ASSERT_TRUE(dict.SetCStringValue("name", "x"));
  ASSERT_TRUE(dict.SetSInt32("minus", -3));
  ASSERT_TRUE(dict.SetSInt64("two", 2));
  std::int32_t v = 77;
  EXPECT_FALSE(dict.GetSInt32("name", &v));
  EXPECT_EQ(v, 77);
  bool b = true;
  EXPECT_TRUE(dict.GetBool("minus", &b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(dict.GetBool("two", &b));
  EXPECT_TRUE(b);
  EXPECT_EQ(dict.Count(), 3u);

  foundation::Dictionary plain;
  PropertyDictionary read_only(&plain, false, false);
  EXPECT_FALSE(read_only.SetSInt32("k", 1));
  EXPECT_TRUE(plain.empty());
  PropertyDictionary none;
  EXPECT_FALSE(none.HasKey("k"));
}

TEST(BitReaderTest, ReadsMostSignificantBitsFirst) {
  const std::uint8_t data[3] = {0xFF, 0xF0, 0x00};
  BitReader r(data, 24);
  EXPECT_EQ(r.Read(3), 7u);
  EXPECT_EQ(r.Read(10), 1022u);
  EXPECT_EQ(r.Read(4), 0u);
  EXPECT_EQ(r.Read(16), 0u);  // past the end: zero bits
  try {
    r.Read(33);
    FAIL() << "33 bits read";
  } catch (const AudioFileStatusError& e) {
    EXPECT_EQ(e.status, afstatus::kParam);
  }
  const std::uint8_t words[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  BitReader w(words, 48);
  EXPECT_EQ(w.Read(8), 0x12u);
  EXPECT_EQ(w.Read(32), 0x3456789Au);
  EXPECT_EQ(w.Read(8), 0xBCu);
}

TEST(StreamStatisticsTest, BeginOnAnActiveTableKeepsItsRecords) {
  StreamStatisticsTable t;
  t.Init();
  t.Begin();
  t.records[3].words[0] = 42;
  t.Begin();
  EXPECT_EQ(t.records[3].words[0], 42u);
  t.End();
  t.Begin();
  EXPECT_EQ(t.records[3].words[0], 0u);
}

}  // namespace
}  // namespace pdx
