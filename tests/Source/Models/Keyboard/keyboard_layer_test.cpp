#include "Models/Keyboard/keyboard_layer.h"

#include <gtest/gtest.h>

#include "Models/Keyboard/keyboard_setup.h"
#include "base/system_log.h"
#include "foundation/key_value_observing.h"
#include "foundation/notification_center.h"
#include "foundation/property_list.h"

namespace pdx::models {
namespace {

std::shared_ptr<HvColor> Red() {
  return std::make_shared<HvColor>(1.0f, 0.0f, 0.0f);
}

std::shared_ptr<HvKeyboardLayer> Layer(int low, int high, std::int32_t destination = 1) {
  return HvKeyboardLayer::layerWithName(std::string("L"), Red(), destination, low, high);
}

std::vector<std::pair<int, int>> Notes(const LayerList& layers) {
  std::vector<std::pair<int, int>> out;
  for (const auto& l : layers) out.emplace_back(l->lowNote(), l->highNote());
  return out;
}

TEST(KeyboardLayer, ShortFactoryDefaults) {
  auto l = Layer(36, 96, 3);
  EXPECT_EQ(l->lowVelocity(), 1);
  EXPECT_EQ(l->highVelocity(), 127);
  EXPECT_EQ(l->lowVelocitySmart(), 1);
  EXPECT_EQ(l->highVelocitySmart(), 127);
  EXPECT_EQ(l->lowNoteSmart(), 0);
  EXPECT_EQ(l->highNoteSmart(), 0);
  EXPECT_EQ(l->keyboardIndex(), 0);
  ASSERT_TRUE(l->oldExpressionControlPoints());
  const auto& points = *l->oldExpressionControlPoints();
  EXPECT_EQ(points[0], 0);
  EXPECT_EQ(points[127], 127);
  EXPECT_EQ(std::count(points.begin(), points.end(), -1), 126);
  EXPECT_EQ(l->hash32(), 0x00032460u);
  EXPECT_EQ(l->noteRange(), (HvRange{36, 61}));
}

TEST(KeyboardLayer, NoteChangesResetTheSmartRange) {
  auto l = Layer(20, 60);
  l->setSmartNoteRange({40, 10});
  l->setLowNote(30);
  EXPECT_EQ(l->smartNoteRange(), (HvRange{30, 31}));
  base::SystemLogCapture log;
  l->setNoteRange({60, 0});
  EXPECT_EQ(log.Count("Invalid parameter not satisfying aNoteRange.length"), 1);
  EXPECT_EQ(l->lowNote(), 60);
  EXPECT_EQ(l->highNote(), 59);
  l->setVelocity(20);
  l->setNoVelocity(true);
  EXPECT_EQ(l->effectiveVelocity(), 0);
  l->setTranspose(-12);
  EXPECT_EQ(l->effectiveTranspose(), -12);
  l->setNoTranspose(true);
  EXPECT_EQ(l->effectiveTranspose(), 0);
}

TEST(KeyboardLayer, FilteringCutsAlongTheRanges) {
  struct Case {
    int low, high;
    std::vector<HvRange> ranges;
    std::vector<std::pair<int, int>> expected;
    bool itself;
  };
  const std::vector<Case> cases = {
      {20, 80, {{0, 30}, {50, 78}}, {{20, 29}, {50, 80}}, false},
      {20, 80, {{0, 128}}, {{20, 80}}, true},
      {20, 80, {{90, 38}}, {}, false},
      {20, 80, {}, {}, false},
      {0, 127, {{0, 40}, {60, 68}}, {{0, 39}, {60, 127}}, false},
      {10, 20, {{0, 5}, {12, 3}, {30, 10}}, {{12, 14}}, false},
  };
  for (const Case& c : cases) {
    auto layer = Layer(c.low, c.high);
    const LayerList parts = layer->layersByFilteringWithRanges(c.ranges);
    EXPECT_EQ(Notes(parts), c.expected) << c.low << "-" << c.high;
    if (!parts.empty()) {
      EXPECT_EQ(parts[0].get() == layer.get(), c.itself);
    }
  }
}

TEST(KeyboardLayer, CopiesEqualityAndArchive) {
  auto l = Layer(10, 50);
  l->setKeyboardIndex(2);
  l->setOverrideParentsKeyZone(true);
  auto c = l->copyLayer();
  EXPECT_TRUE(c->IsEqual(*l));
  EXPECT_FALSE(c->oldExpressionControlPoints());
  c->setOverrideParentsKeyZone(false);
  EXPECT_TRUE(c->IsEqual(*l));  // takes no part in equality
  auto colourless = std::make_shared<HvKeyboardLayer>();
  colourless->setName(std::string("L"));
  EXPECT_FALSE(colourless->IsEqual(*colourless));
  base::SystemLogCapture log;
  l->setColor(foundation::NullObject::Shared());
  EXPECT_TRUE(l->color()->IsEqual(*Red()));
  EXPECT_EQ(l->compareUsingNoteRange(*Layer(10, 60)), -1);
  EXPECT_EQ(l->compareUsingNoteRange(*Layer(5, 60)), 1);

  HvKeyboardSetup::Register();
  auto read = std::dynamic_pointer_cast<HvKeyboardLayer>(
      foundation::KeyedUnarchiver::UnarchiveObject(foundation::KeyedArchiver::ArchivedData(l)));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->IsEqual(*l));
  EXPECT_TRUE(read->overrideParentsKeyZone());
  EXPECT_EQ(read->keyboardIndex(), 2);

  // Older archives: keyboard index as a plain integer, a short buffer of
  // expression points.
  foundation::Dictionary archive =
      foundation::ReadBinaryPropertyList(foundation::KeyedArchiver::ArchivedData(l))
          ->as_dictionary();
  foundation::Array objects = archive["$objects"].as_array();
  const std::uint64_t root = archive["$top"].find("root")->as_uid().value;
  foundation::Dictionary keys = objects[root].as_dictionary();
  keys["keyboardIndex"] = foundation::Value(3);
  keys["expressionControlPoints"] = foundation::Value(foundation::Data{0, 5, 9});
  objects[root] = foundation::Value(keys);
  archive["$objects"] = foundation::Value(objects);
  foundation::KeyedUnarchiver old(archive);
  auto older = std::dynamic_pointer_cast<HvKeyboardLayer>(old.DecodeRootObject());
  ASSERT_TRUE(older) << old.error();
  EXPECT_EQ(older->keyboardIndex(), 3);
  ASSERT_TRUE(older->oldExpressionControlPoints());
  EXPECT_EQ((*older->oldExpressionControlPoints())[2], 9);
  EXPECT_EQ((*older->oldExpressionControlPoints())[3], -1);
}

TEST(KeyboardLayer, MainChangesAreAnnouncedAsItemChanges) {
  struct Counter : foundation::KeyValueObserver {
    std::map<std::string, int> counts;
    void ObserveValueForKeyPath(std::string_view path, foundation::Object*,
                                const foundation::KeyValueChange&, void*) override {
      ++counts[std::string(path)];
    }
  } counter;
  auto l = Layer(0, 10);
  foundation::AddObserver(*l, &counter, "itemChanged", foundation::kObserveNew);
  foundation::AddObserver(*l, &counter, "visualsChanged", foundation::kObserveNew);
  foundation::AddObserver(*l, &counter, "velocityRange", foundation::kObserveNew);
  l->setTranspose(3);            // item
  l->setLowVelocity(5);          // item, visuals, velocity range
  l->setKeyboardIndex(1);        // its own name only
  l->setName(std::string("X"));  // item, visuals
  EXPECT_EQ(counter.counts["itemChanged"], 3);
  EXPECT_EQ(counter.counts["velocityRange"], 1);
  EXPECT_EQ(counter.counts["visualsChanged"], 2);
  foundation::RemoveObserver(*l, &counter, "itemChanged");
  foundation::RemoveObserver(*l, &counter, "visualsChanged");
  foundation::RemoveObserver(*l, &counter, "velocityRange");
}

TEST(KeyboardSetup, UnusedRanges) {
  struct Case {
    std::vector<std::pair<int, int>> layers;
    std::vector<HvRange> unused;
  };
  const std::vector<Case> cases = {
      {{}, {{0, 128}}},
      {{{0, 39}, {60, 127}}, {{40, 20}}},
      {{{10, 20}, {30, 127}}, {{0, 10}, {21, 9}}},
      {{{0, 127}, {48, 72}}, {}},
      {{{0, 100}, {10, 20}}, {{101, 27}}},
      {{{0, 50}, {40, 60}}, {{61, 67}}},
      {{{0, 127}}, {}},
  };
  for (const Case& c : cases) {
    auto setup = HvKeyboardSetup::make();
    for (auto [low, high] : c.layers) setup->addLayer(Layer(low, high));
    EXPECT_EQ(setup->unusedRangesArray(), c.unused);
  }
  auto setup = HvKeyboardSetup::make();
  setup->addLayer(Layer(5, 30));
  setup->addLayer(Layer(5, 10));
  EXPECT_EQ(Notes(setup->layersArraySortedByNoteRange()),
            (std::vector<std::pair<int, int>>{{5, 10}, {5, 30}}));
}

TEST(KeyboardSetup, ChangesPostAndRemovalsCheck) {
  auto setup = HvKeyboardSetup::make();
  int posts = 0;
  auto token = foundation::NotificationCenter::Default().AddObserver(
      kKeyboardLayersChangedNotification, setup.get(),
      [&](const foundation::Notification&) { ++posts; });
  auto a = Layer(0, 10);
  setup->addLayer(a);
  setup->insertObjectInLayersAtIndex(Layer(20, 30), 9);  // out of range: nothing
  EXPECT_EQ(posts, 1);
  const LayerList same = setup->layersArray();
  setup->setLayersArray(same);  // an equal list: posts
  EXPECT_EQ(posts, 2);
  base::SystemLogCapture log;
  setup->removeLayer(*Layer(40, 50));
  EXPECT_TRUE(log.Contains("[layersArray indexOfObject:aLayer] != NSNotFound"));
  EXPECT_EQ(setup->countOfLayers(), 1u);
  setup->removeLayer(*a->copyLayer());  // equal: removed, no post
  EXPECT_EQ(setup->countOfLayers(), 0u);
  EXPECT_EQ(posts, 2);
  foundation::NotificationCenter::Default().RemoveObserver(token);

  HvKeyboardSetup::Register();
  setup->addLayer(Layer(1, 2));
  auto read = std::dynamic_pointer_cast<HvKeyboardSetup>(
      foundation::KeyedUnarchiver::UnarchiveObject(foundation::KeyedArchiver::ArchivedData(setup)));
  ASSERT_TRUE(read);
  EXPECT_EQ(Notes(read->layersArray()), (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST(KeyboardItem, EqualsNumbersOfItsIndex) {
  auto item = HvKeyboardItem::keyboardItemWithIndex(2, "Keyboard 2");
  EXPECT_TRUE(item->IsEqual(*foundation::MakeNumber(2)));
  EXPECT_TRUE(item->IsEqual(*HvKeyboardItem::keyboardItemWithIndex(2, "other")));
  EXPECT_FALSE(item->IsEqual(*foundation::MakeString("2")));
  EXPECT_EQ(item->Description(), "Keyboard 2");
}

}  // namespace
}  // namespace pdx::models
