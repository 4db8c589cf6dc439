#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "korvath/compat/memory.h"
#include "korvath/hardware_utilities.h"
#include "korvath/singleton.h"

namespace pdx::korvath {
namespace {

TEST(KorvathMemory, BlocksAreZeroFilledCountedAndOverflowRefused) {
  Mem_InitModule();
  Mem_InitModule();  // a second start changes nothing
  EXPECT_TRUE(MemoryModuleStarted());
  const std::int64_t before = LiveBlockCount();

  auto* block = static_cast<std::uint8_t*>(Mem_calloc(25, 12));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(block[i], 0) << i;
  void* empty = Mem_calloc(0, 8);  // still a block of its own
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty, static_cast<void*>(block));
  EXPECT_EQ(LiveBlockCount(), before + 2);

  EXPECT_EQ(Mem_calloc(std::numeric_limits<std::size_t>::max() / 2 + 1, 2), nullptr);
  EXPECT_EQ(LiveBlockCount(), before + 2);

  Mem_free(block);
  Mem_free(empty);
  Mem_free(nullptr);
  EXPECT_EQ(LiveBlockCount(), before);
}

class Counter : public KtSingleton<Counter> {
 public:
  static inline int made = 0;
  static inline int gone = 0;
  int id;

 private:
  friend class KtSingleton<Counter>;
  Counter() : id(++made) {}

 public:
  ~Counter() { ++gone; }
};

// A class that keeps its instance in its own slot.
class OwnSlot : public KtSingleton<OwnSlot> {
 public:
  static inline std::shared_ptr<OwnSlot> slot;
  static std::shared_ptr<OwnSlot> singleton() { return slot; }
  static void setSingleton(std::shared_ptr<OwnSlot> s) { slot = std::move(s); }
};

TEST(KorvathSingleton, OneInstanceUntilReleasedThenANewOne) {
  auto a = Counter::sharedInstance();
  EXPECT_EQ(Counter::sharedInstance(), a);
  EXPECT_EQ(Counter::singleton(), a);
  EXPECT_EQ(Counter::made, 1);

  Counter::releaseSharedInstance();
  EXPECT_EQ(Counter::singleton(), nullptr);
  EXPECT_EQ(Counter::gone, 0);  // still held here
  a.reset();
  EXPECT_EQ(Counter::gone, 1);

  auto b = Counter::sharedInstance();
  EXPECT_EQ(b->id, 2);
  Counter::releaseSharedInstance();
  b.reset();
  EXPECT_EQ(Counter::gone, 2);

  auto own = OwnSlot::sharedInstance();
  EXPECT_EQ(OwnSlot::slot, own);
  OwnSlot::releaseSharedInstance();
  EXPECT_EQ(OwnSlot::slot, nullptr);
}

TEST(KorvathHardware, ReportsTheMachineOrTheFactsATestGives) {
  auto& hw = KtHardwareUtilities::sharedHardwareUtilities();
  const HardwareFacts machine = KtHardwareUtilities::ReadMachineFacts();
  EXPECT_EQ(hw.machineCpuType(), machine.cpu_type);
  EXPECT_GE(hw.cpuCount(), 1u);
#if defined(__x86_64__)
  EXPECT_EQ(hw.machineCpuType(), kCpuTypeX86 | kCpuArch64);
#endif
  hw.SetFactsForTesting(HardwareFacts{kCpuTypePowerPC, kCpuSubtypePowerPC970, 2});
  EXPECT_EQ(hw.machineCpuType(), 18);
  EXPECT_EQ(hw.machineCpuSubtype(), 100);
  EXPECT_EQ(hw.cpuCount(), 2u);
  hw.SetFactsForTesting(HardwareFacts{kCpuTypeX86, 3, 0});
  EXPECT_EQ(hw.cpuCount(), 1u);  // never fewer than one
  hw.SetFactsForTesting(std::nullopt);
  EXPECT_EQ(hw.cpuCount(), machine.cpu_count);
}

}  // namespace
}  // namespace pdx::korvath
