#include "Models/archive_context.h"

#include <gtest/gtest.h>

#include "Source/Models/model_fixture.h"

namespace pdx::models {
namespace {

using foundation::Data;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;

// One archive with typed values written both ways: as number objects and,
// as older archives did, as plain integers.
Data TypedArchive() {
  KeyedArchiver a;
  encodeUnsignedChar(a, 300, "uchar");
  encodeUnsignedInt(a, 0xFFFFFFFFu, "uint");
  encodeLong(a, -5, "long");
  encodeUnsignedLong(a, 4000000000u, "ulong");
  a.EncodeInt(7, "plain7");
  a.EncodeInt(300, "plain300");
  a.EncodeInt(-1, "plainMinus1");
  a.EncodeObject(foundation::MakeString("text"), "string");
  return a.FinishEncoding();
}

TEST(TypedCoderAdditions, NumberObjectsAndPlainIntegersReadAlike) {
  const Data bytes = TypedArchive();
  KeyedUnarchiver u{std::span<const std::uint8_t>(bytes)};
  ObjectRef object;
  ASSERT_EQ(u.TryDecodeObject("uchar", &object), foundation::DecodeStatus::kOk);  // a number object
  EXPECT_EQ(decodeUnsignedChar(u, "uchar"), 44);  // 300 keeps its low 8 bits
  EXPECT_EQ(decodeUnsignedInt(u, "uint"), 0xFFFFFFFFu);
  EXPECT_EQ(decodeLong(u, "long"), -5);
  EXPECT_EQ(decodeUnsignedLong(u, "ulong"), 4000000000u);
  // Plain integers of older archives.
  EXPECT_EQ(decodeLong(u, "plain7"), 7);
  EXPECT_EQ(decodeUnsignedInt(u, "plain7"), 7u);
  EXPECT_EQ(decodeUnsignedLong(u, "plain7"), 7u);
  EXPECT_EQ(decodeUnsignedChar(u, "plain300"), 44);
  EXPECT_EQ(decodeUnsignedInt(u, "plainMinus1"), 4294967295u);
  // Missing keys read 0 through every reader.
  EXPECT_EQ(decodeUnsignedChar(u, "none"), 0);
  EXPECT_EQ(decodeUnsignedInt(u, "none"), 0u);
  EXPECT_EQ(decodeLong(u, "none"), 0);
  EXPECT_EQ(decodeUnsignedLong(u, "none"), 0u);
  EXPECT_TRUE(u.ok());
  // A string under the key fails both reads: the failure reaches the archive.
  EXPECT_EQ(decodeLong(u, "string"), 0);
  EXPECT_FALSE(u.ok());
}

class ArchiveContext : public testing::ModelTest {};

TEST_F(ArchiveContext, ClassVersionsOfEveryVersionedClassAreRecorded) {
  // A versioned class stands in for the channel (1) and the mapping class.
  foundation::ClassRegistry::Shared().Register(
      {"VersionedThing", "NSObject", 1, [] { return ObjectRef(std::make_shared<HvIdentity>()); }});
  struct Versioned : HvIdentity {
    std::string_view ClassName() const override { return "VersionedThing"; }
  };
  auto list = std::make_shared<foundation::ArrayObject>(
      std::vector<ObjectRef>{std::make_shared<Versioned>(), Patch("P")});

  KeyedArchiver archiver;
  HvArchiverDelegate writing(&doc, HvArchiveDelegateTypeChannels);
  archiver.SetDelegate(&writing);
  archiver.EncodeRootObject(list);
  const Data bytes = archiver.FinishEncoding();
  EXPECT_EQ(writing.classVersions(), (std::map<std::string, std::int32_t>{{"VersionedThing", 1}}));

  KeyedUnarchiver reader{std::span<const std::uint8_t>(bytes)};
  HvUnarchiverDelegate reading(reader, &doc, HvArchiveDelegateTypeChannels);
  EXPECT_EQ(reading.versionForClassName("VersionedThing"), 1);
  EXPECT_EQ(reading.versionForClassName("HvPatch"), 0);
  EXPECT_EQ(reading.delegateType(), HvArchiveDelegateTypeChannels);
  EXPECT_EQ(reading.document(), &doc);

  // An archive without versions reads 0 for every class.
  const Data plain = KeyedArchiver::ArchivedData(list);
  KeyedUnarchiver old_reader{std::span<const std::uint8_t>(plain)};
  HvUnarchiverDelegate old_context(old_reader, nullptr, HvArchiveDelegateTypeConcert);
  EXPECT_EQ(old_context.versionForClassName("VersionedThing"), 0);
}

TEST_F(ArchiveContext, SideFilesTravelOnlyWithExportedPatches) {
  auto wrapper = std::make_shared<HvDirectoryWrapper>();
  wrapper->preferredName = std::string(kChannelStripSettingsFolder);
  auto writing = HvArchiverDelegate::performanceSetArchiverDelegate(&doc, wrapper);
  KeyedArchiver archiver;
  archiver.SetDelegate(writing.get());
  archiver.EncodeRootObject(Patch("P"));
  writing->addData(Data{1, 2, 3}, "Bass");
  EXPECT_TRUE(wrapper->regularFiles.empty());  // written when the archive finishes
  const Data bytes = archiver.FinishEncoding();
  ASSERT_EQ(wrapper->regularFiles.size(), 1u);
  EXPECT_EQ(wrapper->regularFiles.at("Bass.cst"), (Data{1, 2, 3}));

  KeyedUnarchiver reader{std::span<const std::uint8_t>(bytes)};
  auto reading =
      HvUnarchiverDelegate::performanceSetUnarchiverDelegate(reader, &doc, wrapper->regularFiles);
  EXPECT_EQ(reading->dataForName("Bass"), (Data{1, 2, 3}));
  EXPECT_EQ(reading->dataForName("Drums"), std::nullopt);

  // Concert and pasteboard archives drop side data; an export without any
  // leaves the folder empty.
  HvArchiverDelegate concert(&doc, HvArchiveDelegateTypeConcert);
  concert.addData(Data{9}, "Bass");
  auto empty = std::make_shared<HvDirectoryWrapper>();
  auto exporting = HvArchiverDelegate::performanceSetArchiverDelegate(&doc, empty);
  KeyedArchiver second;
  second.SetDelegate(exporting.get());
  second.EncodeRootObject(Patch("Q"));
  second.FinishEncoding();
  EXPECT_TRUE(empty->regularFiles.empty());
}

}  // namespace
}  // namespace pdx::models
