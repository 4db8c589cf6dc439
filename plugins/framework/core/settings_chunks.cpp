// Settings chunks: a 24-byte big-endian header ("VRFX", "PPST", plug-in
// ID, value count) and one float per parameter. Chunks in the other byte
// order are converted into a copy; every count and size is checked
// against the size given before anything is read or changed.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "core/plugin_core.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {

namespace {

constexpr std::int32_t kHeaderSize = 24;
constexpr std::int32_t kMaxChunkSize = 0x100000;
constexpr std::uint32_t kMaker = 0x56524658;  // "VRFX"
constexpr std::uint32_t kType = 0x50505354;   // "PPST"

std::uint32_t Swap32(std::uint32_t v) {
  return base::ByteSwap32(v);
}

}  // namespace

std::int32_t CPluginCore::WriteSettingsChunk(void* buffer) {
  const std::int32_t n = std::max(GetSettingsValueCount(), 0);
  const std::int32_t size = kHeaderSize + 4 * n;
  if (buffer == nullptr) return size;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::memset(bytes, 0, static_cast<std::size_t>(size));
  base::StoreBE<std::uint32_t>(bytes + 0, static_cast<std::uint32_t>(size));
  base::StoreBE<std::uint16_t>(bytes + 4, 1);
  bytes[6] = 1;
  bytes[7] = static_cast<std::uint8_t>(m_lSubID & 127);
  base::StoreBE<std::uint32_t>(bytes + 8, static_cast<std::uint32_t>(n));
  base::StoreBE<std::uint32_t>(bytes + 12, kMaker);
  base::StoreBE<std::uint32_t>(bytes + 16, kType);
  base::StoreBE<std::uint32_t>(bytes + 20, static_cast<std::uint32_t>(m_lPluginID));
  for (std::int32_t i = 1; i < n; ++i) {
    CPluginParameter* p = GetParameter(i);
    const float v = p ? p->GetValue() : 0.0f;
    base::StoreBE<std::uint32_t>(bytes + kHeaderSize + 4 * i, std::bit_cast<std::uint32_t>(v));
  }
  return size;
}

std::int32_t CPluginCore::NormalizeSettingsHeader(void* dst, const void* chunk) {
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, chunk, kHeaderSize);
  if (header[6] == 1) {
    std::memcpy(dst, header, kHeaderSize);
    return 0;
  }
  auto* out = static_cast<std::uint8_t*>(dst);
  // Fields: a word, a half-word, two bytes, four words.
  base::StoreBE<std::uint32_t>(out + 0, base::LoadLE<std::uint32_t>(header + 0));
  base::StoreBE<std::uint16_t>(out + 4, base::LoadLE<std::uint16_t>(header + 4));
  out[6] = 1;
  out[7] = header[7];
  for (int k = 8; k < kHeaderSize; k += 4)
    base::StoreBE<std::uint32_t>(out + k, base::LoadLE<std::uint32_t>(header + k));
  return 1;
}

void CPluginCore::SwapSettingsValues(void* dst, const void* src, std::int32_t size) {
  if (size <= kHeaderSize) return;
  const std::int32_t words = (size - kHeaderSize) / 4;
  auto* out = static_cast<std::uint8_t*>(dst) + kHeaderSize;
  const auto* in = static_cast<const std::uint8_t*>(src) + kHeaderSize;
  for (std::int32_t k = 0; k < words; ++k) {
    std::uint32_t w;
    std::memcpy(&w, in + 4 * k, 4);
    w = Swap32(w);
    std::memcpy(out + 4 * k, &w, 4);
  }
}

std::int32_t CPluginCore::IsOwnSettingsChunk(const void* chunk, std::int32_t size) {
  if (chunk == nullptr || size < kHeaderSize) return 0;
  std::uint8_t header[kHeaderSize];
  NormalizeSettingsHeader(header, chunk);
  return base::LoadBE<std::uint32_t>(header + 12) == kMaker &&
                 base::LoadBE<std::uint32_t>(header + 16) == kType &&
                 static_cast<std::int32_t>(base::LoadBE<std::uint32_t>(header + 20)) == m_lPluginID
             ? 1
             : 0;
}

std::int32_t CPluginCore::RestoreSettings(const void* chunk, std::int32_t size,
                                          std::int32_t flags) {
  if (chunk == nullptr || size < kHeaderSize || size > kMaxChunkSize) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(chunk);
  std::vector<std::uint8_t> converted;
  if (bytes[6] == 1) {
    if (base::LoadBE<std::uint32_t>(bytes + 12) != kMaker ||
        base::LoadBE<std::uint32_t>(bytes + 0) != static_cast<std::uint32_t>(size))
      return 0;
  } else {
    if (base::LoadLE<std::uint32_t>(bytes + 12) != kMaker ||
        base::LoadLE<std::uint32_t>(bytes + 0) != static_cast<std::uint32_t>(size))
      return 0;
    converted.assign(static_cast<std::size_t>(size), 0);
    NormalizeSettingsHeader(converted.data(), bytes);
    SwapSettingsValues(converted.data(), bytes, size);
    bytes = converted.data();
  }
  const bool notify = (flags & 1) != 0;
  const std::int32_t savedMode = GetRestoreMode();
  SetRestoreMode((flags & 2) ? 2 : 3);
  std::int32_t r;
  {
    BusyScope busy(*this);
    r = ReadSettingsChunk(bytes, size, flags);
    if (notify) {
      const std::int32_t n = GetSettingsValueCount();
      for (std::int32_t i = 1; i < n; ++i)
        if (CPluginParameter* p = GetParameter(i); p && p->GetRestoreNotify())
          p->SetValue(p->GetValue());
    }
    if (m_bActive && (flags & 3)) Activate();
    SetRestoreMode(savedMode);
    m_bSettingsRestored = (m_bSettingsRestored == 1 || (r != 0 && !(flags & 2))) ? 1 : 0;
  }
  NotifyChangeCallback(16);
  if (r != 0) SetSettingsModified(false);
  return r;
}

std::int32_t CPluginCore::ReadSettingsChunk(const void* chunk, std::int32_t size, std::int32_t) {
  if (chunk == nullptr || size < kHeaderSize) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(chunk);
  if (base::LoadBE<std::uint16_t>(bytes + 4) != 1 ||
      base::LoadBE<std::uint32_t>(bytes + 12) != kMaker ||
      base::LoadBE<std::uint32_t>(bytes + 16) != kType ||
      static_cast<std::int32_t>(base::LoadBE<std::uint32_t>(bytes + 20)) != m_lPluginID)
    return 0;
  const std::int32_t n = GetSettingsValueCount();
  const std::uint32_t m32 = base::LoadBE<std::uint32_t>(bytes + 8);
  // A count claiming more values than the chunk holds is refused: the
  // values are read only within the size given.
  if (m32 > static_cast<std::uint32_t>((size - kHeaderSize) / 4)) return 0;
  const std::int32_t m = static_cast<std::int32_t>(m32);
  auto value = [&](std::int32_t i) {
    return std::bit_cast<float>(base::LoadBE<std::uint32_t>(bytes + kHeaderSize + 4 * i));
  };
  if (m_lSubID != 0) {
    const std::int32_t chunkSub = bytes[7];
    if (chunkSub != 0 && chunkSub != (m_lSubID & 127) && chunkSub != m_lSubID) return 0;
    for (std::int32_t i = 1; i < m && i < n; ++i) {
      CPluginParameter* p = GetParameter(i);
      if (!p || !(p->GetFlags() & kParamFixed)) continue;
      const float s = value(i);
      const float c = p->GetValue();
      if (s == c) continue;
      const float d = std::fabs(c - s);
      const float t = m_fCompareTolerance;
      if (d > std::max(std::fabs(c), std::fabs(s)) * t && d > t) return 0;
    }
  }
  if (m < n)
    for (std::int32_t i = m; i < n; ++i) ResetToDefaults(i);
  for (std::int32_t i = 1; i < std::min(m, n); ++i) {
    CPluginParameter* p = GetParameter(i);
    if (p && !(p->GetFlags() & kParamFixed)) p->SetStepByValue(value(i), 5, nullptr);
  }
  CountParameterChange();
  return 1;
}

}  // namespace pdx::plugins
