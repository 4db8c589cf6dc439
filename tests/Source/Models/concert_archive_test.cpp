// Concert archives: written through an archive context, read by standard
// property-list tools, decoded back; damaged archives refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Models/archive_context.h"
#include "Models/concert_nodes.h"
#include "Source/Models/model_fixture.h"
#include "base/system_log.h"
#include "foundation/property_list.h"

namespace pdx::models {
namespace {

using foundation::Data;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using testing::ModelTest;

class ConcertArchive : public ModelTest {
 protected:
  // Two sets of three patches; the second set is disabled and has a tempo.
  std::shared_ptr<HvConcert> TwoSets() {
    NodeList sets;
    for (int s = 0; s < 2; ++s) {
      NodeList patches;
      for (int p = 0; p < 3; ++p) {
        auto patch = Patch("Song " + std::to_string(s) + "/" + std::to_string(p));
        patch->setHasTempo(p == 1);
        patch->setTempo(100.0f + static_cast<float>(10 * s + p));
        patches.push_back(patch);
      }
      sets.push_back(Set("Set " + std::to_string(s), patches));
    }
    auto concert = Concert(sets);
    sets[1]->HvAbstractNode::setDisabled(true);
    sets[1]->setHasTempo(true);
    sets[1]->setTempo(133.0f);
    concert->setFollowMIDITempo(true);
    return concert;
  }

  Data Write(const std::shared_ptr<HvConcert>& concert,
             std::map<std::string, std::int32_t>* versions = nullptr) {
    KeyedArchiver archiver;
    HvArchiverDelegate context(&doc, HvArchiveDelegateTypeConcert);
    archiver.SetDelegate(&context);
    archiver.EncodeRootObject(concert);
    Data bytes = archiver.FinishEncoding();
    if (versions) *versions = context.classVersions();
    return bytes;
  }

  std::shared_ptr<HvConcert> Read(const Data& bytes, std::string* error = nullptr,
                                  KeyedUnarchiver** keep = nullptr) {
    static std::unique_ptr<KeyedUnarchiver> reader;
    reader = std::make_unique<KeyedUnarchiver>(std::span<const std::uint8_t>(bytes));
    HvUnarchiverDelegate context(*reader, &doc, HvArchiveDelegateTypeConcert);
    reader->SetDelegate(&context);
    auto root = reader->DecodeRootObject();
    reader->SetDelegate(nullptr);
    if (error) *error = reader->error();
    if (keep) *keep = reader.get();
    return std::dynamic_pointer_cast<HvConcert>(root);
  }
};

TEST_F(ConcertArchive, RoundTripKeepsNamesTempiAndFlags) {
  auto original = TwoSets();
  const Data bytes = Write(original);
  std::string error;
  auto concert = Read(bytes, &error);
  ASSERT_TRUE(concert) << error;
  ASSERT_EQ(concert->numberOfChildren(), 2u);
  EXPECT_TRUE(concert->followMIDITempo());
  for (unsigned s = 0; s < 2; ++s) {
    auto* set = static_cast<HvAbstractFolder*>(concert->childAtIndex(static_cast<int>(s)));
    EXPECT_EQ(set->name(), "Set " + std::to_string(s));
    EXPECT_EQ(set->parent(), concert.get());
    ASSERT_EQ(set->numberOfChildren(), 3u);
    for (unsigned p = 0; p < 3; ++p) {
      auto* patch = static_cast<HvPatch*>(set->childAtIndex(static_cast<int>(p)));
      EXPECT_EQ(patch->name(), "Song " + std::to_string(s) + "/" + std::to_string(p));
      EXPECT_EQ(patch->hasTempo(), p == 1);
      EXPECT_TRUE(patch->hasProgramChange());
      if (p == 1) {
        EXPECT_FLOAT_EQ(patch->tempo(), 100.0f + static_cast<float>(10 * s + p));
      }
    }
  }
  // The patch of the disabled set was disabled through its set only; the
  // archive stores the effective flag, so now it carries its own.
  auto* disabled_patch = static_cast<HvAbstractFolder*>(concert->childAtIndex(1))->childAtIndex(0);
  EXPECT_TRUE(disabled_patch->ownDisabled());
  EXPECT_TRUE(disabled_patch->disabled());
  auto* enabled_patch = static_cast<HvAbstractFolder*>(concert->childAtIndex(0))->childAtIndex(0);
  EXPECT_FALSE(enabled_patch->disabled());
  // A patch without tempo in the set with one reads the set's tempo as its own.
  EXPECT_FLOAT_EQ(disabled_patch->ownTempo(), 133.0f);
  EXPECT_FALSE(disabled_patch->hasTempo());
  // Mapping maps come back owned by their nodes.
  EXPECT_EQ(disabled_patch->parameterMappingMap()->owner().get(), disabled_patch);
}

TEST_F(ConcertArchive, StandardToolsReadTheArchive) {
  const Data bytes = Write(TwoSets());
  const auto dir =
      std::filesystem::temp_directory_path() / ("pdx_concert_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "concert.plist";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto script = dir / "read.py";
  std::ofstream(script) << R"(import plistlib, sys
d = plistlib.load(open(sys.argv[1], 'rb'))
o = d['$objects']
def obj(u): return o[u.data]
def cls(x): return obj(x['$class'])['$classname']
root = obj(d['$top']['root'])
assert cls(root) == 'HvConcert', cls(root)
assert root['followMIDITempo'] is True
sets = [obj(u) for u in obj(root['children'])['NS.objects']]
assert [obj(s['name']) for s in sets] == ['Set 0', 'Set 1']
assert [s['disabled'] for s in sets] == [False, True]
patches = [obj(u) for u in obj(sets[1]['children'])['NS.objects']]
assert [cls(p) for p in patches] == ['HvPatch'] * 3
assert [obj(p['name']) for p in patches] == ['Song 1/0', 'Song 1/1', 'Song 1/2']
assert [p['disabled'] for p in patches] == [True] * 3
assert patches[1]['hasTempo'] is True and abs(patches[1]['tempo'] - 111.0) < 1e-6
assert patches[0]['patchChangeNum'] == 0 and patches[0]['hasProgramChange'] is True
assert obj(d['$top']['_classVersions'])['NS.keys'] == []
)";
  EXPECT_EQ(std::system(("python3 " + script.string() + " " + file.string()).c_str()), 0);
  EXPECT_EQ(
      std::system(("plistutil -i " + file.string() + " -o " + (dir / "c.xml").string()).c_str()),
      0);
  std::filesystem::remove_all(dir);
}

TEST_F(ConcertArchive, DamagedArchivesGiveNoConcertAndAnError) {
  const Data good = Write(TwoSets());
  std::string error;
  for (std::size_t n : {std::size_t{0}, std::size_t{8}, good.size() / 2, good.size() - 1}) {
    Data cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(Read(cut, &error), nullptr) << n;
    EXPECT_FALSE(error.empty());
  }
  Data garbled = good;
  for (std::size_t i = 8; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
  EXPECT_EQ(Read(garbled, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Edits one object of a written archive, as damaged files present it.
Data EditObjects(const Data& bytes, const std::function<void(foundation::Dictionary&)>& edit,
                 std::string_view class_name) {
  auto plist = foundation::ReadBinaryPropertyList(bytes);
  foundation::Dictionary archive = plist->as_dictionary();
  foundation::Array objects = archive["$objects"].as_array();
  for (foundation::Value& o : objects) {
    const foundation::Value* c = o.find("$class");
    if (!c) continue;
    if (objects[c->as_uid().value].find("$classname")->as_string() != class_name) continue;
    foundation::Dictionary d = o.as_dictionary();
    edit(d);
    o = foundation::Value(d);
  }
  archive["$objects"] = foundation::Value(objects);
  return *foundation::WritePropertyListBinary(foundation::Value(archive));
}

TEST_F(ConcertArchive, NodesWhoseChannelsCannotBeReadAreLeftOutAndCounted) {
  const Data good = Write(TwoSets());
  // Every patch's channel list replaced by a number.
  const Data bad = EditObjects(
      good, [](foundation::Dictionary& d) { d["channels"] = foundation::Value(7); }, "HvPatch");
  base::SystemLogCapture log;
  KeyedUnarchiver* reader = nullptr;
  std::string error;
  auto concert = Read(bad, &error, &reader);
  ASSERT_TRUE(concert) << error;
  EXPECT_EQ(reader->failed_objects(), 6);
  EXPECT_EQ(concert->performanceCount(), 0u);
  EXPECT_EQ(static_cast<HvAbstractFolder*>(concert->childAtIndex(0))->numberOfChildren(), 0u);
  EXPECT_TRUE(log.Contains("lost 3 child node(s)"));
}

TEST_F(ConcertArchive, AChildListedTwiceOrAFolderInsideItselfIsRepaired) {
  auto concert = TwoSets();
  const Data good = Write(concert);
  // The first set lists its first patch twice; the second set lists the
  // concert (its own ancestor) as a child.
  auto plist = foundation::ReadBinaryPropertyList(good);
  foundation::Dictionary archive = plist->as_dictionary();
  foundation::Array objects = archive["$objects"].as_array();
  const std::uint64_t root = archive["$top"].find("root")->as_uid().value;
  int set_index = 0;
  for (foundation::Value& o : objects) {
    const foundation::Value* c = o.find("$class");
    if (!c || objects[c->as_uid().value].find("$classname")->as_string() != "HvSet") continue;
    const std::uint64_t list_uid = o.find("children")->as_uid().value;
    foundation::Dictionary list = objects[list_uid].as_dictionary();
    foundation::Array items = list["NS.objects"].as_array();
    if (set_index++ == 0) {
      items.push_back(items[0]);
    } else {
      items.push_back(foundation::Value(foundation::Uid{root}));
    }
    list["NS.objects"] = foundation::Value(items);
    objects[list_uid] = foundation::Value(list);
  }
  archive["$objects"] = foundation::Value(objects);
  const Data damaged = *foundation::WritePropertyListBinary(foundation::Value(archive));
  base::SystemLogCapture log;
  std::string error;
  auto read = Read(damaged, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->performanceCount(), 6u);
  EXPECT_EQ(read->depth(), 0u);
  EXPECT_TRUE(log.Contains("appears twice"));
  EXPECT_TRUE(log.Contains("an ownership loop"));
}

TEST_F(ConcertArchive, ANodeReadWithoutTempoTakesItsFirstTempoWithoutAStep) {
  auto patch = Patch("P");
  const Data bytes = Write(Concert({patch}));
  const Data zero = EditObjects(
      bytes, [](foundation::Dictionary& d) { d["tempo"] = foundation::Value(0.0); }, "HvPatch");
  auto concert = Read(zero);
  ASSERT_TRUE(concert);
  auto* read = concert->childAtIndex(0);
  EXPECT_FLOAT_EQ(read->ownTempo(), 0.0f);
  doc.setConcert(concert);
  read->setTempo(90.0f);
  doc.undo.CloseEventGroup();
  EXPECT_FALSE(doc.undo.CanUndo());
  read->setTempo(91.0f);
  doc.undo.CloseEventGroup();
  EXPECT_EQ(doc.undo.UndoActionName(), "Change Patch Tempo");
}

}  // namespace
}  // namespace pdx::models
