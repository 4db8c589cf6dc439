// CVardelPluginBase: the common base of the vocoder family's units. It
// keeps one parameter table of 144 slots with one numbering for the whole
// family (a unit's parameters sit in the slots it uses, the others stay
// empty), the family's defaults by slot, and the 600-byte settings chunk
// every unit of the family writes and reads.
#pragma once

#include <array>
#include <cstdint>

#include "core/plugin_base.h"

namespace pdx::plugins {

class CPluginParameter;

class CVardelPluginBase : public CPluginBase {
 public:
  static constexpr std::int32_t kSlots = 144;
  static constexpr std::int32_t kChunkSize = 600;

  CVardelPluginBase(std::uint32_t pluginCode, const char* name, const char* shortName,
                    const char* longName = nullptr);
  ~CVardelPluginBase() override;

  // The default value of a family slot (1..143).
  static float DefaultForSlot(std::int32_t slot);
  std::int32_t MarkDefaultsPending() {
    m_bDefaultsPending = 1;
    return 1;
  }
  // Every present slot takes its family default.
  void SetDefaultValues();
  // Writes the family chunk when `destination` is not null; answers 600.
  std::int32_t WriteSettings(void* destination);
  // Answers 1 when the chunk was taken, 0 when refused. A chunk shorter
  // than its header and its value count claim is refused before any
  // value is read.
  std::int32_t ReadSettings(const void* chunk, std::int32_t size);

  std::int32_t WriteSettingsChunk(void* buffer) override { return WriteSettings(buffer); }
  std::int32_t ReadSettingsChunk(const void* chunk, std::int32_t size, std::int32_t) override {
    return ReadSettings(chunk, size);
  }

  void SetSlot(std::int32_t slot, CPluginParameter* p);
  CPluginParameter* Slot(std::int32_t slot) const {
    return slot > 0 && slot < kSlots ? m_apParams[static_cast<std::size_t>(slot)] : nullptr;
  }
  // The seed of the family's random factor: the clock unless a source is
  // set (tests fix it; the framework's random-factor initialiser, owned by
  // the plug-in GUI platform layer's issue, may install its own). Null
  // restores the clock.
  using SeedSource = unsigned (*)();
  static void SetSeedSource(SeedSource source);
  std::uint32_t PluginCode() const { return m_nPluginCode; }
  std::int32_t DefaultsPending() const { return m_bDefaultsPending; }
  float RandomFactor() const { return m_fRandomFactor; }

 protected:
  std::array<CPluginParameter*, kSlots> m_apParams{};
  std::uint32_t m_nPluginCode;
  std::int32_t m_bDefaultsPending = 0;
  float m_fRandomFactor;
};

}  // namespace pdx::plugins
