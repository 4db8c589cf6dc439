#include "Models/parameter_mapping.h"

#include <gtest/gtest.h>

#include "Models/concert_nodes.h"

namespace pdx::models {
namespace {

// A mapping with a settable scale and value, as the subclasses have.
class ScaledMapping : public HvParameterMapping {
 public:
  static constexpr std::string_view kClassName = "ScaledMapping";
  std::string_view ClassName() const override { return kClassName; }
  std::int32_t longValue() const override { return value; }
  std::int32_t minLongValue() const override { return min; }
  std::int32_t maxLongValue() const override { return max; }
  std::int32_t destination() const override { return dest; }
  std::int32_t value = 0, min = 0, max = 127, dest = 5;
};

TEST(ParameterMapping, RangeEndsFollowTheScaleUntilSet) {
  auto m = std::make_shared<ScaledMapping>();
  EXPECT_EQ(m->rangeLow(), 0);
  EXPECT_EQ(m->rangeHigh(), 127);
  m->setRangeLow(32);
  EXPECT_EQ(m->rangeLow(), 32);
  m->setRangeLow(-1);
  EXPECT_EQ(m->rangeLow(), 0);
}

TEST(ParameterMapping, Positions) {
  struct Case {
    int low, high, value, min, max;
    float position, range_low;
  };
  const std::vector<Case> cases = {
      {10, 10, 90, 0, 127, 0.0f, 10.0f / 127.0f},    // empty travel
      {100, 20, 60, 0, 127, 0.5f, 100.0f / 127.0f},  // downward travel
      {100, 20, 20, 0, 127, 0.0f, 100.0f / 127.0f},
      {0, 100, 150, 0, 127, 1.5f, 0.0f},  // not clamped
      {5, -1, 0, 0, 0, 0.0f, 5.0f},       // no scale: the end itself
  };
  for (const Case& c : cases) {
    ScaledMapping m;
    m.setRangeLow(c.low);
    m.setRangeHigh(c.high);
    m.value = c.value;
    m.min = c.min;
    m.max = c.max;
    EXPECT_FLOAT_EQ(m.floatValue(), c.position) << c.low << " " << c.high << " " << c.value;
    EXPECT_FLOAT_EQ(m.floatRangeLow(), c.range_low);
  }
}

TEST(ParameterMapping, SharedEqualByTargetAndArchived) {
  HvAbstractNode::RegisterModelClasses();
  foundation::RegisterClass<ScaledMapping>(HvParameterMapping::kClassName);
  auto m = std::make_shared<ScaledMapping>();
  EXPECT_EQ(m->Copy().get(), m.get());
  auto base = std::make_shared<HvParameterMapping>();
  EXPECT_FALSE(m->IsEqual(*base));  // destination 5 against -1
  m->dest = -1;
  m->setMomentaryType(true);
  EXPECT_TRUE(m->IsEqual(*base));  // different classes, same address
  EXPECT_EQ(base->hash32(), 0xFFFFFFFFu);
  EXPECT_EQ(base->name(), "None");
  EXPECT_EQ(base->stringValue(), "0");
  EXPECT_EQ(base->slot(), -2);

  m->setRangeHigh(90);
  m->setWasAutoset(true);
  auto read = std::dynamic_pointer_cast<ScaledMapping>(
      foundation::KeyedUnarchiver::UnarchiveObject(foundation::KeyedArchiver::ArchivedData(m)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rawRangeLow(), -1);  // keeps following the scale
  EXPECT_EQ(read->rawRangeHigh(), 90);
  EXPECT_TRUE(read->momentaryType());
  EXPECT_TRUE(read->wasAutoset());
}

TEST(ParameterMapping, NodesHandTheirDocumentToMappingsThatTakeOne) {
  struct Taking : HvParameterMapping, HvDocumentTakingMapping {
    void setDocument(HvDocument* d) override { document = d; }
    HvDocument* document = nullptr;
  };
  struct Doc : HvDocument {
    foundation::UndoManager* undoManager() override { return nullptr; }
    void updatedNodes() override {}
    void setDirty() override {}
    float tempo() override { return 120; }
    void setTempo(float) override {}
    HvAbstractNode* currentNode() override { return nullptr; }
  } doc;
  auto patch = HvAbstractNode::make<HvPatch>(std::optional<std::string>("P"));
  auto mapping = std::make_shared<Taking>();
  patch->parameterMappingMap()->setObject(mapping, foundation::MakeString("control"));
  patch->setDocument(&doc);
  EXPECT_EQ(mapping->document, &doc);
  patch->setDocument(nullptr);
  EXPECT_EQ(mapping->document, nullptr);
}

}  // namespace
}  // namespace pdx::models
