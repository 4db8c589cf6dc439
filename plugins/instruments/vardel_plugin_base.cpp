#include "instruments/vardel_plugin_base.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/endian.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

namespace {

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
constexpr std::uint32_t kMaker = FourCC("VRFX");
constexpr std::uint32_t kPreset = FourCC("PPST");
constexpr std::uint32_t kSample = FourCC("SAMP");
constexpr std::int32_t kHeader = 24;

std::atomic<CVardelPluginBase::SeedSource> g_seedSource{nullptr};

// The family's random factor: the process-wide generator seeded with the
// time (or the installed seed source), 0.9 - 0.1 x rand() / 2^31 (0.8 .. 0.9).
float DrawRandomFactor() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const CVardelPluginBase::SeedSource source = g_seedSource.load();
  std::srand(source ? source() : static_cast<unsigned>(std::time(nullptr)));
  return 0.9f - 0.1f * static_cast<float>(std::rand()) / 2147483648.0f;
}

}  // namespace

void CVardelPluginBase::SetSeedSource(SeedSource source) { g_seedSource.store(source); }

CVardelPluginBase::CVardelPluginBase(std::uint32_t pluginCode, const char* name,
                                     const char* shortName, const char* longName)
    : CPluginBase(name, shortName, longName, 0),
      m_nPluginCode(pluginCode),
      m_fRandomFactor(DrawRandomFactor()) {}

CVardelPluginBase::~CVardelPluginBase() = default;

float CVardelPluginBase::DefaultForSlot(std::int32_t s) {
  if (s >= 21 && s <= 40) return 100.0f;
  if (s >= 46 && s <= 65) return 100.0f;
  if (s >= 70 && s <= 81) return 1.0f;
  switch (s) {
    case 3: return 10.0f;
    case 4: return 80.0f;
    case 5: return 8000.0f;
    case 7: case 8: case 12: case 17: case 41: case 42: case 93: case 100: case 116: return 1.0f;
    case 10: return 20.0f;
    case 11: return 40.0f;
    case 14: return 40.0f;
    case 15: return 30.0f;
    case 67: return 200.0f;
    case 82: return 440.0f;
    case 83: return 0.2f;
    case 85: case 88: case 90: return 5.0f;
    case 89: return 0.1f;
    case 99: return 0.7f;
    case 101: return 800.0f;
    case 103: return 0.5f;
    case 105: case 106: return 20.0f;
    default: return 0.0f;
  }
}

void CVardelPluginBase::SetSlot(std::int32_t slot, CPluginParameter* p) {
  if (slot > 0 && slot < kSlots) m_apParams[static_cast<std::size_t>(slot)] = p;
}

void CVardelPluginBase::SetDefaultValues() {
  for (std::int32_t s = 1; s < kSlots; ++s) {
    CPluginParameter* p = m_apParams[static_cast<std::size_t>(s)];
    if (!p) continue;
    const float v = DefaultForSlot(s);
    p->SetValue(v);
    p->SetStepByValue(v, 0, nullptr);
  }
}

std::int32_t CVardelPluginBase::WriteSettings(void* destination) {
  if (!destination) return kChunkSize;
  auto* b = static_cast<std::uint8_t*>(destination);
  std::memset(b, 0, kChunkSize);
  base::StoreBE<std::uint32_t>(b + 0, kChunkSize);
  base::StoreBE<std::uint16_t>(b + 4, 1);
  b[6] = 1;
  b[7] = static_cast<std::uint8_t>(m_lSubID & 127);
  base::StoreBE<std::uint32_t>(b + 8, kSlots);
  base::StoreBE<std::uint32_t>(b + 12, kMaker);
  base::StoreBE<std::uint32_t>(b + 16, kPreset);
  base::StoreBE<std::uint32_t>(b + 20, m_nPluginCode);
  for (std::int32_t s = 1; s < kSlots; ++s) {
    CPluginParameter* p = m_apParams[static_cast<std::size_t>(s)];
    const float v = p ? p->GetValue() : 0.0f;
    base::StoreBE<std::uint32_t>(b + kHeader + 4 * s, std::bit_cast<std::uint32_t>(v));
  }
  return kChunkSize;
}

std::int32_t CVardelPluginBase::ReadSettings(const void* chunk, std::int32_t size) {
  if (!chunk || size < kHeader) return 0;
  const auto* b = static_cast<const std::uint8_t*>(chunk);
  const std::uint32_t kind = base::LoadBE<std::uint32_t>(b + 16);
  if (base::LoadBE<std::uint16_t>(b + 4) != 1 || (kind != kPreset && kind != kSample) ||
      base::LoadBE<std::uint32_t>(b + 20) != m_nPluginCode)
    return 0;
  const std::uint32_t count = base::LoadBE<std::uint32_t>(b + 8);
  // The value count must fit the bytes given (and the family's slots):
  // nothing past the chunk is ever read.
  if (count > static_cast<std::uint32_t>((size - kHeader) / 4)) return 0;
  const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(count, kSlots));
  auto value = [&](std::int32_t s) {
    return std::bit_cast<float>(base::LoadBE<std::uint32_t>(b + kHeader + 4 * s));
  };
  const std::int32_t parameters = GetParameterCount();
  for (std::int32_t s = n; s < parameters && s < kSlots; ++s)
    if (CPluginParameter* p = m_apParams[static_cast<std::size_t>(s)]) ResetToDefaults(p->GetIndex());
  auto apply = [&](std::int32_t s, std::int32_t mode) {
    CPluginParameter* p = m_apParams[static_cast<std::size_t>(s)];
    if (!p || s >= n) return;
    float v = value(s);
    if (s == 99 && v >= 20.0f) v = std::log10(v / 20.0f) / std::log10(1000.0f);
    p->SetStepByValue(v, mode, nullptr);
  };
  apply(92, 3);
  apply(107, 3);
  apply(116, 5);
  apply(115, 5);
  for (std::int32_t s = 1; s < n; ++s) {
    if (s == 92 || s == 107 || s == 115 || s == 116) continue;
    apply(s, 3);
  }
  return 1;
}

}  // namespace pdx::plugins
