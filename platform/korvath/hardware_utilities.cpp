#include "korvath/hardware_utilities.h"

#include <unistd.h>

namespace pdx::korvath {

KtHardwareUtilities& KtHardwareUtilities::sharedHardwareUtilities() {
  static KtHardwareUtilities utilities;
  return utilities;
}

KtHardwareUtilities::KtHardwareUtilities() : machine_(ReadMachineFacts()) {}

HardwareFacts KtHardwareUtilities::ReadMachineFacts() {
  HardwareFacts facts;
#if defined(__x86_64__)
  facts.cpu_type = kCpuTypeX86 | kCpuArch64;
  facts.cpu_subtype = 3;  // all x86 processors
#elif defined(__i386__)
  facts.cpu_type = kCpuTypeX86;
  facts.cpu_subtype = 3;
#elif defined(__aarch64__)
  facts.cpu_type = kCpuTypeArm | kCpuArch64;
  facts.cpu_subtype = 0;
#elif defined(__arm__)
  facts.cpu_type = kCpuTypeArm;
  facts.cpu_subtype = 0;
#elif defined(__powerpc64__)
  facts.cpu_type = kCpuTypePowerPC;
  facts.cpu_subtype = kCpuSubtypePowerPC970;
#elif defined(__powerpc__)
  facts.cpu_type = kCpuTypePowerPC;
  facts.cpu_subtype = 0;
#else
  facts.cpu_type = -1;
  facts.cpu_subtype = 0;
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  facts.cpu_count = online > 0 ? static_cast<std::uint32_t>(online) : 1;
  return facts;
}

std::int32_t KtHardwareUtilities::machineCpuType() const {
  return override_ ? override_->cpu_type : machine_.cpu_type;
}

std::int32_t KtHardwareUtilities::machineCpuSubtype() const {
  return override_ ? override_->cpu_subtype : machine_.cpu_subtype;
}

std::uint32_t KtHardwareUtilities::cpuCount() const {
  const std::uint32_t n = override_ ? override_->cpu_count : machine_.cpu_count;
  return n > 0 ? n : 1;
}

void KtHardwareUtilities::SetFactsForTesting(std::optional<HardwareFacts> facts) {
  override_ = facts;
}

}  // namespace pdx::korvath
