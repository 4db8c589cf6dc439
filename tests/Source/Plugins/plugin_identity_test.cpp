#include "Plugins/plugin_identity.h"

#include <gtest/gtest.h>

#include "foundation/keyed_archiver.h"

namespace pdx::plugins {
namespace {

TEST(PluginIdentity, TextsEqualityAndArchiving) {
  HvPluginIdentity::Register();
  auto a = HvPluginIdentity::initWithPort(2, 74);
  EXPECT_EQ(a->uuidString(), "2:4A");
  EXPECT_EQ(HvPluginIdentity::initAsMidiNoteType(1)->uuidString(), "Keyboard 1");
  auto b = HvPluginIdentity::initWithPort(2, 74);
  EXPECT_TRUE(a->IsEqual(*b));
  EXPECT_EQ(a->Hash(), b->Hash());
  EXPECT_EQ(a->Copy().get(), a.get());
  EXPECT_EQ(a->Description(), "Identity: 2:4A");
  EXPECT_LT(a->compare(*HvPluginIdentity::initWithPort(3, 0)), 0);

  auto fresh = std::make_shared<models::HvIdentity>();
  EXPECT_EQ(fresh->uuidString().size(), 36u);
  EXPECT_NE(fresh->uuidString(), models::HvIdentity().uuidString());

  auto read = std::dynamic_pointer_cast<HvPluginIdentity>(
      foundation::KeyedUnarchiver::UnarchiveObject(foundation::KeyedArchiver::ArchivedData(a)));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->IsEqual(*a));
}

}  // namespace
}  // namespace pdx::plugins
