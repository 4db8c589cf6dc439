// Facts about the machine: processor type and subtype in the numbering the
// preference lists are chosen by (7 x86, 12 ARM, 18 PowerPC; the 64-bit
// forms carry 0x01000000) and the number of processors. Tests replace the
// facts to stand in for another machine.
#pragma once

#include <cstdint>
#include <optional>

namespace pdx::korvath {

inline constexpr std::int32_t kCpuTypeX86 = 7;
inline constexpr std::int32_t kCpuTypeArm = 12;
inline constexpr std::int32_t kCpuTypePowerPC = 18;
inline constexpr std::int32_t kCpuArch64 = 0x01000000;
// The PowerPC 970 subtype.
inline constexpr std::int32_t kCpuSubtypePowerPC970 = 100;

struct HardwareFacts {
  std::int32_t cpu_type = 0;
  std::int32_t cpu_subtype = 0;
  std::uint32_t cpu_count = 1;
};

class KtHardwareUtilities {
 public:
  static KtHardwareUtilities& sharedHardwareUtilities();

  std::int32_t machineCpuType() const;
  std::int32_t machineCpuSubtype() const;
  // At least 1.
  std::uint32_t cpuCount() const;

  // The facts of this machine, as read at first use.
  static HardwareFacts ReadMachineFacts();
  // Replaces the facts (tests); nullopt goes back to the machine's.
  void SetFactsForTesting(std::optional<HardwareFacts> facts);

 private:
  KtHardwareUtilities();
  HardwareFacts machine_;
  std::optional<HardwareFacts> override_;
};

}  // namespace pdx::korvath
