#include "Models/hierarchical_dictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Plugins/plugin_identity.h"
#include "Source/Models/model_fixture.h"

namespace pdx::models {
namespace {

using foundation::MakeString;
using plugins::HvPluginIdentity;

class HierarchicalDictionary : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    HvPluginIdentity::Register();
    concert = Concert({set});
    set->setChildren({patch});
    doc.setConcert(concert);
  }
  std::shared_ptr<HvPatch> patch = Patch("P");
  std::shared_ptr<HvSet> set = Set("S");
  std::shared_ptr<HvConcert> concert;
  ObjectRef I1 = HvPluginIdentity::initWithPort(1, 7);
  ObjectRef I2 = HvPluginIdentity::initWithPort(1, 10);
};

TEST_F(HierarchicalDictionary, OverrideDecidesBetweenAncestorAndOwnValue) {
  auto key = MakeString("volume");
  auto concert_map = concert->parameterMappingMap();
  auto patch_map = patch->parameterMappingMap();
  concert_map->setObject(MakeString("A"), key);
  concert_map->setContains(true, key);
  patch_map->setObject(MakeString("B"), key);
  patch_map->setContains(true, key);

  HvAbstractNode* owner = nullptr;
  EXPECT_EQ(foundation::StringValue(patch_map->effectiveObjectForKey(key, &owner)), "A");
  EXPECT_EQ(owner, concert.get());
  patch_map->setOverride(true, key);
  EXPECT_EQ(foundation::StringValue(patch_map->effectiveObjectForKey(key, &owner)), "B");
  EXPECT_EQ(owner, patch.get());
  EXPECT_EQ(patch_map->ownerForEffectiveObjectForKey(key), patch.get());
  patch_map->removeObjectForKey(key);
  EXPECT_EQ(foundation::StringValue(patch_map->effectiveObjectForKey(key)), "A");
}

TEST_F(HierarchicalDictionary, TheLayoutDefaultsAnswerLast) {
  auto key = MakeString("label");
  auto defaults = doc.layoutProxyNode()->parameterMappingMap();
  defaults->setObject(MakeString("D"), key);
  defaults->setContains(true, key);
  auto map = patch->parameterMappingMap();
  EXPECT_EQ(foundation::StringValue(map->effectiveObjectForKey(key)), "D");
  EXPECT_EQ(map->ownerForEffectiveObjectForKey(key), doc.layoutProxyNode());
  HvAbstractNode* owner = nullptr;
  EXPECT_EQ(map->effectiveObjectForKey(key, &owner), nullptr);
  EXPECT_FALSE(map->effectiveObjectExistsForKey(key));
}

TEST_F(HierarchicalDictionary, MaskedValuesFlagsAndCopies) {
  HvMaskedDictionary d;
  auto key = MakeString("k");
  d.setObject(MakeString("v"), key);
  EXPECT_EQ(foundation::StringValue(d.objectForKey(key)), "v");
  EXPECT_EQ(d.activeObjectForKey(key), nullptr);  // contains is off
  d.setContains(true, key);
  d.setOverride(true, key);
  EXPECT_EQ(foundation::StringValue(d.activeObjectForKey(key)), "v");
  auto copy = std::dynamic_pointer_cast<HvMaskedDictionary>(d.Copy());
  EXPECT_EQ(foundation::StringValue(copy->objectForKey(key)), "v");
  EXPECT_TRUE(copy->containsForKey(key));
  EXPECT_FALSE(copy->overrideForKey(key));
  // Values handed out are copies.
  EXPECT_NE(d.objectForKey(key).get(), d.objectForKey(key).get());
}

TEST_F(HierarchicalDictionary, ReverseMapFollowsEveryChange) {
  auto map = patch->parameterMappingMap();
  auto mapping = MakeString("volume of channel 1");
  map->setObject(mapping, I1);
  map->setObject(MakeString("volume of channel 1"), I2);  // equal, distinct: one entry
  auto keys = map->reverseMapObjectForKey(mapping);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->size(), 2u);
  map->removeObjectForKey(I1);
  keys = map->reverseMapObjectForKey(mapping);
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->size(), 1u);
  EXPECT_TRUE(foundation::ObjectsEqual((*keys)[0], I2));
  map->removeObjectForKey(I2);
  EXPECT_FALSE(map->reverseMapObjectForKey(mapping));
  map->removeObjectForKey(I2);  // nothing there: nothing changes

  // Replacing I1's value moves I1 to the new value's set.
  auto other = MakeString("pan");
  map->setObject(mapping, I1);
  map->setObject(other, I1);
  EXPECT_FALSE(map->reverseMapObjectForKey(mapping));
  EXPECT_EQ(map->reverseMapObjectForKey(other)->size(), 1u);
}

TEST_F(HierarchicalDictionary, EffectiveReverseKeysDropOverriddenControls) {
  auto m = MakeString("M");
  auto concert_map = concert->parameterMappingMap();
  for (const ObjectRef& id : {I1, I2}) {
    concert_map->setObject(m, id);
    concert_map->setContains(true, id);
  }
  auto patch_map = patch->parameterMappingMap();
  patch_map->setObject(MakeString("N"), I2);
  patch_map->setContains(true, I2);
  patch_map->setOverride(true, I2);
  const ObjectSet keys = patch_map->effectiveReverseKeysForObject(m);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(foundation::ObjectsEqual(keys[0], I1));
  EXPECT_EQ(patch_map->nonDefaultEffectiveMappedKeys().size(), 2u);
}

TEST_F(HierarchicalDictionary, ArchivedMapsAnswerTheSameReverseSets) {
  auto map = patch->parameterMappingMap();
  map->setObject(MakeString("M"), I1);
  map->setObject(MakeString("M"), I2);
  map->setOverride(true, I1);
  const foundation::Data bytes = foundation::KeyedArchiver::ArchivedData(patch);
  auto read =
      std::dynamic_pointer_cast<HvPatch>(foundation::KeyedUnarchiver::UnarchiveObject(bytes));
  ASSERT_TRUE(read);
  auto read_map = read->parameterMappingMap();
  ASSERT_TRUE(read_map);
  EXPECT_EQ(read_map->owner().get(), read.get());
  EXPECT_EQ(read_map->reverseMapObjectForKey(MakeString("M"))->size(), 2u);
  EXPECT_TRUE(read_map->overrideForKey(I1));
  EXPECT_EQ(read_map->lookupSelector(), kLookupParameterMappingMap);
}

TEST_F(HierarchicalDictionary, PerControlSettingsCountWithTheControlsMapping) {
  auto label = MakeString("label");
  // The concert maps I1; the patch overrides I1 with its own mapping.
  auto concert_map = concert->parameterMappingMap();
  concert_map->setObject(MakeString("M"), I1);
  concert_map->setContains(true, I1);
  auto holder = Patch("Holder");
  auto inheritor = Patch("Inheritor");
  set->setChildren({holder, inheritor});
  holder->parameterMappingMap()->setObject(MakeString("M2"), I1);
  holder->parameterMappingMap()->setContains(true, I1);
  holder->parameterMappingMap()->setOverride(true, I1);

  for (auto& node : {holder, inheritor}) {
    auto d = std::dynamic_pointer_cast<HvPluginHierarchicalDictionary>(node->dictForIdentity(I1));
    ASSERT_TRUE(d);
    d->setObject(MakeString("mine"), label);
    d->setContains(true, label);
  }
  auto held =
      std::dynamic_pointer_cast<HvPluginHierarchicalDictionary>(holder->dictForIdentity(I1));
  auto inherited =
      std::dynamic_pointer_cast<HvPluginHierarchicalDictionary>(inheritor->dictForIdentity(I1));
  EXPECT_EQ(held.get(), holder->dictForIdentity(I1).get());  // made once
  EXPECT_EQ(foundation::StringValue(held->activeObjectForKey(label)), "mine");
  EXPECT_EQ(inherited->activeObjectForKey(label), nullptr);
  inherited->setContainsBasedOnExistenceOfMapping(false, label);
  EXPECT_EQ(foundation::StringValue(inherited->activeObjectForKey(label)), "mine");
  EXPECT_TRUE(held->overrideForKey(label));  // follows the mapping map's flag
}

class HierarchicalDictionaryThreads : public HierarchicalDictionary {};

TEST_F(HierarchicalDictionaryThreads, ReadersOnAnotherThreadSeeWholeValues) {
  auto key = MakeString("k");
  auto concert_map = concert->parameterMappingMap();
  concert_map->setContains(true, key);
  auto patch_map = patch->parameterMappingMap();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      patch_map->effectiveObjectForKey(key);
      patch_map->effectiveReverseKeysForObject(key);
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    concert_map->setObject(MakeString(std::to_string(i % 7)), key);
    patch_map->setObject(MakeString("p"), I1);
    patch_map->removeObjectForKey(I1);
  }
  while (reads.load() < 10) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(foundation::StringValue(patch_map->effectiveObjectForKey(key)), "4");  // 1999 % 7
}

TEST_F(HierarchicalDictionaryThreads, PerControlLookupsNeverMakeDictionariesOnTheReadingThread) {
  auto label = MakeString("label");
  auto setting =
      std::dynamic_pointer_cast<HvPluginHierarchicalDictionary>(patch->dictForIdentity(I1));
  setting->setContainsBasedOnExistenceOfMapping(false, label);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop.load()) {
      setting->effectiveObjectForKey(label);
      reads.fetch_add(1);
    }
  });
  // The main thread makes per-control dictionaries along the path meanwhile.
  for (int i = 0; i < 200; ++i) {
    set->dictForIdentity(HvPluginIdentity::initWithPort(2, i));
    concert->dictForIdentity(HvPluginIdentity::initWithPort(3, i));
  }
  auto at_set = std::dynamic_pointer_cast<HvMaskedDictionary>(set->dictForIdentity(I1));
  at_set->setObject(MakeString("from the set"), label);
  at_set->setContains(true, label);
  at_set->setContainsBasedOnExistenceOfMapping(false, label);
  while (reads.load() < 10) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(foundation::StringValue(setting->effectiveObjectForKey(label)), "from the set");
  EXPECT_EQ(patch->uiPluginDataDictionary()->size(), 1u);  // the walk made none here
}

}  // namespace
}  // namespace pdx::models
