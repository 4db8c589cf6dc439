// The song objects behind their persistence headers: the stored block,
// reading back across versions and byte orders, and damaged data.
#include "song/song_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/song/song_fixture.h"
#include "song/persist_stream.h"
#include "song/tuning.h"

namespace pdx::testing {
namespace {

using base::LoadBE16;
using base::LoadBE32;
using base::LoadBES16;

class SongObjectsTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    song().SetSongObjects(NewSongObjects());
  }
  CTuning& Tuning() { return song().SongObjects()->Tuning(); }
  // The stored data of the song objects' block (behind its 16-byte header).
  std::vector<std::uint8_t> StoredData() {
    std::uint32_t size = 0;
    std::uint8_t* block = song().GetConfigObject(CSongObjects::kConfigRef, &size);
    if (block == nullptr || block == song().Sentinel() || size < 16) return {};
    return std::vector<std::uint8_t>(block + 16, block + size);
  }
  std::uint8_t* StoredDataAddress() {
    return song().GetConfigObject(CSongObjects::kConfigRef, nullptr) + 16;
  }
  // Reads the stored block into a fresh container.
  CTuning& ReadBack(bool native) {
    song().SetSongObjects(NewSongObjects());
    song().InitSongObjects(native ? 1 : 0);
    return Tuning();
  }
  static void FillTuning(CTuning& t, const std::string& name) {
    t.mMode = 2;
    t.mSongTuning = -12.5f;
    for (int k = 0; k < 128; ++k) t.mPresetCentOffset[k] = static_cast<float>(k) * 0.25f - 7.0f;
    t.mPresetRootKeyNr = 3;
    t.mPresetScaleName = name;
    for (int i = 0; i < 12; ++i) t.mUserCentOffset[i] = static_cast<float>(i) - 5.5f;
    t.mUserStretchLowerPercentage = 80.0f;
    t.mUserStretchHigherPercentage = 120.0f;
    t.mUserRootKeyNr = 9;
    t.mHermode.mHmtModus = 7;
    t.mHermode.mTuningPurenessInPercent = 55;
  }
  static void ExpectSameTuning(const CTuning& a, const CTuning& b) {
    EXPECT_EQ(a.mMode, b.mMode);
    EXPECT_EQ(a.mSongTuning, b.mSongTuning);
    EXPECT_EQ(a.mPresetCentOffset, b.mPresetCentOffset);
    EXPECT_EQ(a.mPresetRootKeyNr, b.mPresetRootKeyNr);
    EXPECT_EQ(a.mPresetScaleName, b.mPresetScaleName);
    EXPECT_EQ(a.mUserCentOffset, b.mUserCentOffset);
    EXPECT_EQ(a.mUserStretchLowerPercentage, b.mUserStretchLowerPercentage);
    EXPECT_EQ(a.mUserStretchHigherPercentage, b.mUserStretchHigherPercentage);
    EXPECT_EQ(a.mUserRootKeyNr, b.mUserRootKeyNr);
    EXPECT_EQ(a.mHermode.mHmtModus, b.mHermode.mHmtModus);
    EXPECT_EQ(a.mHermode.mTuningPurenessInPercent, b.mHermode.mTuningPurenessInPercent);
  }
  std::vector<float> KeyTable() {
    std::vector<float> out;
    for (int k = 0; k < 128; ++k) out.push_back(KeyTuningValue(k));
    return out;
  }
};

TEST_F(SongObjectsTest, WrittenBlockLayout) {
  FillTuning(Tuning(), "Pythagorean");
  song().WriteSongObjects();
  const std::vector<std::uint8_t> data = StoredData();
  const int tuning_size = CTuning::kStoredSizeEmptyName + 11;
  // The container header: class 10000, version 2, the total size.
  ASSERT_GE(data.size(), 16u);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], 0x00);
  EXPECT_EQ(data[2], 0x27);
  EXPECT_EQ(data[3], 0x10);
  EXPECT_EQ(LoadBES16(&data[4]), 2);
  EXPECT_EQ(LoadBES16(&data[6]), 8 + tuning_size);
  // The tuning right behind it, its hermode object last.
  EXPECT_EQ(LoadBE32(&data[8]), kPersistClassTuning);
  EXPECT_EQ(LoadBES16(&data[12]), 1);
  EXPECT_EQ(LoadBES16(&data[14]), tuning_size);
  EXPECT_EQ(LoadBE32(&data[16]), 2u) << "mMode";
  EXPECT_EQ(LoadBE32(&data[24]), 128u) << "preset count";
  const std::size_t name_at = 8 + 8 + 4 + 4 + 516;
  EXPECT_EQ(LoadBE32(&data[name_at]), 11u);
  EXPECT_EQ(std::memcmp(&data[name_at + 4], "Pythagorean", 11), 0);
  const std::size_t hermode_at = 8 + tuning_size - 16;
  EXPECT_EQ(LoadBE32(&data[hermode_at]), kPersistClassHermode);
  EXPECT_EQ(LoadBES16(&data[hermode_at + 6]), 16);
  EXPECT_EQ(LoadBE32(&data[hermode_at + 8]), 7u);
  // The block is rounded up to an even size; nothing else is stored.
  EXPECT_EQ(data.size(), static_cast<std::size_t>((16 + 8 + tuning_size + 1) & ~1) - 16);

  // Measuring gives the same sizes as the stored headers.
  CPersistStream measure(ePS_Measure, true);
  Tuning().Serialize(measure);
  EXPECT_EQ(measure.measured(), tuning_size);
  Tuning().mPresetScaleName.clear();
  CPersistStream empty(ePS_Measure, true);
  Tuning().Serialize(empty);
  EXPECT_EQ(empty.measured(), CTuning::kStoredSizeEmptyName);
}

TEST_F(SongObjectsTest, WriteAndReadBackGiveTheSameTuning) {
  FillTuning(Tuning(), "Meantone 1/4");
  const CTuning written = Tuning();
  song().WriteSongObjects();
  Tuning().UpdateKeyTable();
  const std::vector<float> table = KeyTable();
  // Writing again replaces the block (same data, same size).
  const std::vector<std::uint8_t> first = StoredData();
  song().WriteSongObjects();
  EXPECT_EQ(StoredData(), first);

  UpdateKeyTuning(CTuning());  // an empty table first
  ExpectSameTuning(ReadBack(true), written);
  EXPECT_EQ(KeyTable(), table) << "reading rebuilds the key table";
}

TEST_F(SongObjectsTest, ByteSwappedBlocksNeedTheNativeFlagCleared) {
  FillTuning(Tuning(), "Swapped");
  const CTuning written = Tuning();
  CPersistStream swapped(ePS_Write, false, &song());
  song().SongObjects()->Serialize(swapped);
  EXPECT_EQ(base::LoadLE32(StoredDataAddress()), kPersistClassSongObjects);

  ExpectSameTuning(ReadBack(false), written);

  base::SystemLogCapture log;
  const CTuning& wrong = ReadBack(true);
  EXPECT_EQ(log.Count(kSongObjectsClassLog), 1);
  ExpectSameTuning(wrong, CTuning());
}

TEST_F(SongObjectsTest, AnOldContainerVersionIsNotRead) {
  FillTuning(Tuning(), "Old");
  song().WriteSongObjects();
  base::StoreBES16(StoredDataAddress() + 4, 1);
  base::SystemLogCapture log;
  ExpectSameTuning(ReadBack(true), CTuning());
  EXPECT_EQ(log.Count(kSongObjectsVersionLog), 1);
  EXPECT_EQ(log.Count(kSongObjectsClassLog), 0);
}

TEST_F(SongObjectsTest, WithoutABlockTheObjectsKeepTheirValues) {
  ASSERT_TRUE(StoredData().empty());
  Tuning().mSongTuning = 17.0f;
  Tuning().mPresetScaleName = "kept";
  base::SystemLogCapture log;
  song().InitSongObjects(1);
  EXPECT_EQ(Tuning().mSongTuning, 17.0f);
  EXPECT_EQ(Tuning().mPresetScaleName, "kept");
  EXPECT_TRUE(log.Lines().empty()) << "no block reads as the container's own class";
}

TEST_F(SongObjectsTest, ATooLargeContainerIsNotStored) {
  song().WriteSongObjects();
  const std::vector<std::uint8_t> stored = StoredData();
  Tuning().mPresetScaleName.assign(40000, 'x');
  base::SystemLogCapture log;
  song().WriteSongObjects();
  EXPECT_EQ(log.Count("too large to be stored"), 1);
  EXPECT_EQ(StoredData(), stored);
}

TEST_F(SongObjectsTest, TheSongsTuningFallsBackToTheDefaultObjects) {
  EXPECT_EQ(&SongTuning(&song()), &Tuning());
  EXPECT_EQ(&SongTuning(nullptr), &DefaultSongObjects().Tuning());
  SetSongTuningCents(&song(), -30);
  EXPECT_EQ(GetSongTuningCents(&song()), -30);
  EXPECT_EQ(KeyTuningValue(64), -30.0f) << "setting rebuilds the table";
}

// A stream over a private copy of some bytes (heap-allocated at their
// exact size, so a read beyond them is caught).
struct BoundBytes {
  explicit BoundBytes(const std::vector<std::uint8_t>& bytes)
      : data(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]), size(bytes.size()) {
    std::memcpy(data.get(), bytes.data(), bytes.size());
  }
  CPersistStream Reader(bool native = true) {
    CPersistStream s(ePS_Read, native);
    s.Bind(data.get(), data.get(), data.get() + size);
    return s;
  }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
};

std::vector<std::uint8_t> Serialized(CPersistentObject& object) {
  CPersistStream measure(ePS_Measure, true);
  object.Serialize(measure);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(measure.measured()));
  CPersistStream w(ePS_Write, true);
  w.Bind(out.data(), out.data(), out.data() + out.size());
  PersistHeaderStack().clear();
  object.Serialize(w);
  return out;
}

TEST_F(SongObjectsTest, AShortBlockGivesDefaultsForTheMissingMembers) {
  CTuning full;
  FillTuning(full, "Name");
  const std::vector<std::uint8_t> bytes = Serialized(full);
  // Cut inside the user offsets: 8 header + 4 + 4 + 516 + 8 name + 4 root
  // key + 4 count + 3 user floats + 2 bytes of the fourth.
  const std::size_t cut = 8 + 4 + 4 + 516 + 8 + 4 + 4 + 12 + 2;
  BoundBytes part(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
  CTuning t;
  FillTuning(t, "Other");
  t.mUserCentOffset.fill(99.0f);
  CPersistStream s = part.Reader();
  t.Serialize(s);
  EXPECT_EQ(t.mPresetScaleName, "Name");
  EXPECT_EQ(t.mPresetRootKeyNr, 3);
  EXPECT_EQ(t.mUserCentOffset[2], full.mUserCentOffset[2]);
  EXPECT_EQ(t.mUserCentOffset[3], 0.0f) << "past the end: the default";
  EXPECT_EQ(t.mUserCentOffset[11], 0.0f);
  EXPECT_EQ(t.mUserStretchHigherPercentage, 0.0f);
  EXPECT_EQ(t.mHermode.mHmtModus, 0);
  EXPECT_EQ(s.remaining(), 2u) << "a short element leaves the cursor where it was";
}

TEST_F(SongObjectsTest, DamagedCountsAndLengthsStayInsideTheirData) {
  CTuning full;
  FillTuning(full, "abc");
  std::vector<std::uint8_t> bytes = Serialized(full);
  // The user-offset count says 200: twelve entries are taken, the rest of
  // the data is read past, nothing is stored beyond the array.
  const std::size_t user_count_at = 8 + 4 + 4 + 516 + 7 + 4;
  ASSERT_EQ(LoadBE32(&bytes[user_count_at]), 12u);
  base::StoreBE32(&bytes[user_count_at], 200);
  {
    BoundBytes b(bytes);
    CTuning t;
    CPersistStream s = b.Reader();
    t.Serialize(s);
    EXPECT_EQ(t.mUserCentOffset, full.mUserCentOffset);
    EXPECT_EQ(s.remaining(), 0u);
  }
  // A count below the array's size sets only those entries.
  base::StoreBE32(&bytes[user_count_at], 2);
  {
    BoundBytes b(bytes);
    CTuning t;
    t.mUserCentOffset.fill(42.0f);
    CPersistStream s = b.Reader();
    t.Serialize(s);
    EXPECT_EQ(t.mUserCentOffset[1], full.mUserCentOffset[1]);
    EXPECT_EQ(t.mUserCentOffset[2], 42.0f);
  }
  // A damaged name length far beyond the data is cut, with a log line.
  const std::size_t name_at = 8 + 4 + 4 + 516;
  base::StoreBE32(&bytes[name_at], 0xFFFFFFF0u);
  {
    BoundBytes b(bytes);
    CTuning t;
    base::SystemLogCapture log;
    CPersistStream s = b.Reader();
    t.Serialize(s);
    EXPECT_EQ(log.Count("runs past its block"), 1);
    EXPECT_EQ(t.mPresetScaleName.size(), bytes.size() - name_at - 4);
  }
  // A length field that lies past the end gives the empty string.
  {
    BoundBytes b(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + name_at + 2));
    CTuning t;
    t.mPresetScaleName = "old";
    CPersistStream s = b.Reader();
    t.Serialize(s);
    EXPECT_EQ(t.mPresetScaleName, "");
  }
}

// Two versions of a small test class: version 2 appends a member, so a
// version-1 reader must step over it.
class Inner : public CPersistentObject {
 public:
  explicit Inner(std::int16_t version) : version_(version) {}
  void Serialize(CPersistStream& s) override {
    BeginPersistObject(this, 777, s, version_);
    PersistU32(a, s, 0);
    if (version_ >= 2) PersistU32(extra, s, 0);
    EndPersistObject(this, 777, s);
  }
  std::int32_t a = 0;
  std::int32_t extra = 0;

 private:
  std::int16_t version_;
};

class Outer : public CPersistentObject {
 public:
  Outer(std::int16_t version, std::int16_t inner_version)
      : version_(version), inner(inner_version) {}
  void Serialize(CPersistStream& s) override {
    BeginPersistObject(this, 778, s, version_);
    inner.Serialize(s);
    PersistU32(marker, s, 0);
    if (version_ >= 2) PersistU16(more, s, 0);
    EndPersistObject(this, 778, s);
  }
  std::int16_t version_;
  Inner inner;
  std::uint32_t marker = 0;
  std::uint16_t more = 0;
};

TEST_F(SongObjectsTest, NewerObjectsAreSteppedOverExactly) {
  Outer newer(2, 2);
  newer.inner.a = 11;
  newer.inner.extra = 12;
  newer.marker = 0xC0FFEE;
  newer.more = 5;
  std::vector<std::uint8_t> bytes = Serialized(newer);
  EXPECT_EQ(bytes.size(), 8u + (8 + 4 + 4) + 4 + 2);
  EXPECT_EQ(LoadBES16(&bytes[8 + 6]), 16) << "objectSize of the inner object";
  bytes.push_back(0xAB);  // whatever follows the outer object
  bytes.push_back(0xCD);

  BoundBytes b(bytes);
  Outer older(1, 1);
  CPersistStream s = b.Reader();
  PersistHeaderStack().clear();
  older.Serialize(s);
  EXPECT_EQ(older.inner.a, 11);
  EXPECT_EQ(older.marker, 0xC0FFEEu) << "continues right behind the newer inner object";
  std::uint16_t after = 0;
  PersistU16(after, s, 0);
  EXPECT_EQ(after, 0xABCD) << "and right behind the newer outer object";

  // Objects of the reader's own version are read member by member.
  BoundBytes same(Serialized(newer));
  Outer reader(2, 2);
  CPersistStream s2 = same.Reader();
  reader.Serialize(s2);
  EXPECT_EQ(reader.inner.extra, 12);
  EXPECT_EQ(reader.more, 5);
}

}  // namespace
}  // namespace pdx::testing
