// Checking a configuration's plug-in slots against the driver type's plug-in
// catalogue, and the upgrade of older slots' bus fields.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/alerts.h"
#include "environment/audio_config_reader.h"
#include "environment/audio_config_state.h"
#include "environment/audio_config_walk.h"
#include "environment/driver_neighbours.h"
#include "environment/driver_records.h"

namespace pdx {

namespace {

using namespace conf_kind;

constexpr std::uint32_t kVrfx = SAUCONFPLUGIN::kMakerVrfx;
constexpr std::uint32_t kVazo = SAUCONFPLUGIN::kMakerVazo;
constexpr std::uint32_t kVst = SAUCONFPLUGIN::kMakerVst;

constexpr int kMissingListSize = 50;

struct MissingPlugin {
  char short_name[SAUCONFPLUGIN::kShortNameBytes + 1] = {};
  std::int8_t in_use = 0;
  std::uint16_t format_word = 0;
};

void SetCodes(SAUCONFPLUGIN* s, std::uint32_t manufacturer, std::uint32_t identifier) {
  s->SetU32(SAUCONFPLUGIN::kManufacturer, manufacturer);
  s->SetU32(SAUCONFPLUGIN::kIdentifier, identifier);
}

// The maker's identifier fixes of a slot on Core Audio.
void FixMakerIdentifiers(SAUCONFPLUGIN* s, bool option) {
  const std::uint32_t m = s->Manufacturer();
  const std::uint32_t id = s->Identifier();
  if (m == kVrfx && id == 147) {
    const bool marked = s->S8(SAUCONFPLUGIN::kVariant) == 0x21 || s->Product() == 33;
    if (option || marked) {
      s->SetS8(SAUCONFPLUGIN::kVariant, 0x21);
      s->SetU32(SAUCONFPLUGIN::kProduct, 33);
    } else {
      s->SetS8(SAUCONFPLUGIN::kVariant, 0);
      s->SetU32(SAUCONFPLUGIN::kProduct, 0);
    }
  }
  if (option && m == kVrfx && id == 152) {
    s->SetS8(SAUCONFPLUGIN::kVariant, 0x22);
    s->SetU32(SAUCONFPLUGIN::kProduct, 34);
  }
  const std::int8_t variant = s->S8(SAUCONFPLUGIN::kVariant);
  if (variant > 6) {
    if (s->Product() == 0) s->SetU32(SAUCONFPLUGIN::kProduct, static_cast<std::uint32_t>(variant));
    s->SetS8(SAUCONFPLUGIN::kVariant, 0);
  }
  if (m == kVazo && id == base::FourCC("MOD1")) SetCodes(s, kVrfx, 258);
  if (m == kVazo && id == base::FourCC("DLY1")) SetCodes(s, kVrfx, 259);
}

// Takes a catalogue entry over into a slot.
void TakeOver(SAUCONFPLUGIN* s, const PluginCatalogEntry& x, std::int32_t catalogue_index,
              SAUCONFNODE* top, bool core_audio) {
  const SAUCONFPLUGIN* e = x.Slot();
  s->SetS16(SAUCONFPLUGIN::kCatalogueIndex, static_cast<std::int16_t>(catalogue_index));
  s->SetS16(SAUCONFPLUGIN::kManagerIndex, e->S16(SAUCONFPLUGIN::kManagerIndex));
  s->SetS8(SAUCONFPLUGIN::kConfigNumber, e->S8(SAUCONFPLUGIN::kConfigNumber));
  if (GetConfigSubRecord(top, s->U8(SAUCONFPLUGIN::kLinkKind), s->U8(SAUCONFPLUGIN::kLinkIndex)) ==
      nullptr) {
    s->SetU8(SAUCONFPLUGIN::kLinkKind, 0);
    s->SetU8(SAUCONFPLUGIN::kLinkIndex, 0);
  }
  if (core_audio) {
    s->SetU32(SAUCONFPLUGIN::kPluginFlags,
              (s->PluginFlags() & 0x40FFFF00u) | (e->PluginFlags() & ~0x00FFFF00u));
  } else {
    s->SetU32(SAUCONFPLUGIN::kPluginFlags, e->PluginFlags());
  }
}

std::uint16_t FormatClass(std::int32_t format) {
  switch (format) {
    case 1:
      return 0x100;
    case 2:
      return 0x200;
    case 3:
    case 4:
      return 0x400;
    case 5:
      return 0x600;
    case 6:
      return 0x700;
    case 7:
    case 8:
      return 0x800;
    default:
      return 0;
  }
}

}  // namespace

const char* PluginFormatWordText(std::uint16_t word) noexcept {
  switch (word) {
    case 1:
      return "mono";
    case 2:
      return "stereo";
    case 4:
      return "0 - 4 (quad)";
    case 6:
      return "0 - 6 (5.1)";
    case 7:
      return "0 - 7 (6.1)";
    case 8:
      return "0 - 8 (7.1)";
    case 257:
      return "mono - mono";
    case 258:
      return "mono - stereo";
    case 260:
      return "mono - quad";
    case 262:
      return "mono - 5.1";
    case 263:
      return "mono - 6.1";
    case 264:
      return "mono - 7.1";
    case 514:
      return "stereo - stereo";
    case 516:
      return "stereo - quad";
    case 518:
      return "stereo - 5.1";
    case 519:
      return "stereo - 6.1";
    case 520:
      return "stereo - 7.1";
    case 1028:
      return "quad";
    case 1542:
      return "5.1";
    case 1799:
      return "6.1";
    case 2056:
      return "7.1";
    default:
      return nullptr;
  }
}

void UpgradePluginSlotBusses(SAUCONFPLUGIN* slot) {
  if (slot == nullptr) return;
  const auto number = static_cast<std::uint8_t>(slot->U8(SAUCONFPLUGIN::kConfigNumber) - 1);
  if ((number & 0x80) == 0) return;
  if (slot->S8(SAUCONFPLUGIN::kInputBusses) < 1) {
    slot->SetU8(SAUCONFPLUGIN::kInputBusFormats, 0);
    slot->SetS8(SAUCONFPLUGIN::kInputBusses, 0);
    if (slot->InputFormat() > 0) {
      slot->SetU8(SAUCONFPLUGIN::kInputBusFormats, static_cast<std::uint8_t>(slot->InputFormat()));
      slot->SetS8(SAUCONFPLUGIN::kInputBusses, 1);
    }
  }
  if (slot->OutputBusses() >= 1) return;
  std::int32_t f = slot->OutputFormat();
  slot->SetS8(SAUCONFPLUGIN::kOutputBusses, 1);
  if (f < 3) {
    slot->SetU8(SAUCONFPLUGIN::kBusFormats, static_cast<std::uint8_t>(f));
    return;
  }
  // An older slot kept its channel count in the output format.
  const bool sampler = slot->Manufacturer() == kVazo && slot->Identifier() == base::FourCC("VUV1");
  const bool wide_238 = slot->Manufacturer() == kVrfx && slot->Identifier() == 238;
  if (wide_238 && f == 16) f = 24;
  slot->SetU8(SAUCONFPLUGIN::kBusFormats, 2);
  slot->SetS8(SAUCONFPLUGIN::kOutputFormat, 2);
  std::int32_t total = 2;
  for (std::int32_t bus = 1; bus <= 15 && total < f; ++bus) {
    std::uint8_t format = f - total < 2 ? 1 : 2;
    if (sampler && bus > 4) format = 1;
    if (wide_238 && bus > 7) format = 1;
    slot->SetU8(SAUCONFPLUGIN::kBusFormats + bus, format);
    total += ChannelFormatChannels(format);
    slot->SetS8(SAUCONFPLUGIN::kOutputBusses, static_cast<std::int8_t>(bus + 1));
  }
}

void CheckPluginSlots(AudioDriverTypeInfo* driver_record, SAUCONFNODE* top,
                      std::int32_t* show_again) {
  if (driver_record == nullptr || top == nullptr) return;
  AudioConfigState& state = AudioConfigGlobals();
  const bool option = state.EngineSlotLayoutOption != 0;
  const bool core_audio = driver_record->type == kCoreAudioDriverType;
  const std::int32_t catalogue_count =
      driver_record->catalogue != nullptr
          ? std::max<std::int16_t>(driver_record->catalogue_count, 0)
          : 0;
  const PluginCatalogEntry* catalogue = driver_record->catalogue;
  std::array<MissingPlugin, kMissingListSize> missing{};
  int missing_count = 0;

  SAUCONFNODE* channel = nullptr;
  bool channel_in_use = false;
  WalkConfigRecords(top, [&](SAUCONFHEADER* h) {
    const std::int32_t kind = h->Kind();
    if (IsConfChannelKind(kind)) {
      channel = static_cast<SAUCONFNODE*>(h);
      channel_in_use = channel->InUse() > 0;
      return true;
    }
    if (kind == kOutLink && h->U16(SAUCONFOUTLINK::kLinkFlag) == 1) {
      SAUCONFNODE* inst = GetConfigChannel(top, h->S16(SAUCONFOUTLINK::kInstKind),
                                           h->S16(SAUCONFOUTLINK::kInstIndex));
      SAUCONFPLUGIN* slot = GetConfigPluginSlot(inst, kPlugin, 0);
      if (slot != nullptr && slot->Manufacturer() == h->U32(SAUCONFOUTLINK::kManufacturer) &&
          slot->Product() == h->U32(SAUCONFOUTLINK::kProduct) &&
          slot->Identifier() == h->U32(SAUCONFOUTLINK::kIdentifier) &&
          h->U8(SAUCONFOUTLINK::kBus) < 1) {
        UpgradePluginSlotBusses(slot);
        const std::int32_t offset = h->U16(SAUCONFOUTLINK::kChannelOffset);
        const std::int32_t busses = std::clamp<std::int32_t>(slot->OutputBusses(), 0, 16);
        std::int32_t sum = 0;
        for (std::int32_t b = 0; b < busses; ++b) {
          const std::int32_t format = slot->U8(SAUCONFPLUGIN::kBusFormats + b);
          const std::int32_t channels = ChannelFormatChannels(format);
          if (sum + channels > offset) {
            const std::int32_t within = offset - sum;
            h->SetU8(SAUCONFOUTLINK::kBus, static_cast<std::uint8_t>(b));
            h->SetU16(SAUCONFOUTLINK::kChannelOffset, static_cast<std::uint16_t>(within));
            if (format == 2 && channel != nullptr &&
                (channel->Flags() & conf_cap::kSwitchableFormat) != 0 &&
                channel->StereoMode() == 0) {
              channel->SetS8(SAUCONFNODE::kStereoMode, within == 0 ? 2 : 3);
              h->SetU16(SAUCONFOUTLINK::kChannelOffset, 0);
            }
            break;
          }
          sum += channels;
        }
      }
      return true;
    }
    if (kind != kPlugin) return true;

    auto* s = static_cast<SAUCONFPLUGIN*>(h);
    if (s->CatalogueIndex() < 0) return true;  // an empty slot
    if (core_audio) {
      UpgradePluginSlotBusses(s);
      FixMakerIdentifiers(s, option);
    }
    if (option) s->SetS8(SAUCONFPLUGIN::kSlotOption, 8);

    std::int32_t taken = -1;
    std::int32_t code_matches = 0;
    auto search = [&] {
      code_matches = 0;
      for (std::int32_t i = 0; i < catalogue_count; ++i) {
        if (PluginSlotMatchesCatalogEntry(s, catalogue[i].Slot(), false) > 0) ++code_matches;
        if (PluginSlotMatchesCatalogEntry(s, catalogue[i].Slot(), true) > 0) return i;
      }
      return -1;
    };
    taken = search();
    bool input_changed = false;
    if (taken < 0) {
      if (s->S8(SAUCONFPLUGIN::kConfigNumber) <= 0 && code_matches > 0 && s->OutputBusses() > 1 &&
          (s->PluginFlags() & SAUCONFPLUGIN::kFlagInstrument) != 0) {
        std::int32_t best = -1;
        std::int32_t best_channels = -1;
        std::int32_t best_busses = 0;
        for (std::int32_t i = 0; i < catalogue_count; ++i) {
          const SAUCONFPLUGIN* e = catalogue[i].Slot();
          if (PluginSlotMatchesCatalogEntry(s, e, false) <= 0 || e->OutputBusses() <= 1 ||
              e->U8(SAUCONFPLUGIN::kBusFormats) >= 3)
            continue;
          const std::int32_t channels = PluginOutputChannelCount(e, 999);
          if (channels == 2 * s->OutputBusses() && e->OutputBusses() == s->OutputBusses()) {
            best = i;
            break;
          }
          if (channels > best_channels ||
              (channels == best_channels && e->OutputBusses() < best_busses)) {
            best = i;
            best_channels = channels;
            best_busses = e->OutputBusses();
          }
        }
        if (best >= 0) {
          const SAUCONFPLUGIN* e = catalogue[best].Slot();
          s->SetS8(SAUCONFPLUGIN::kOutputBusses, e->OutputBusses());
          std::memcpy(s->At(SAUCONFPLUGIN::kBusFormats), e->At(SAUCONFPLUGIN::kBusFormats), 16);
          s->SetS8(SAUCONFPLUGIN::kOutputFormat, e->OutputFormat());
          taken = best;
        }
      } else if (core_audio) {
        bool changed = false;
        if (s->Manufacturer() == kVst && s->Identifier() == base::FourCC("VUV1")) {
          s->SetU32(SAUCONFPLUGIN::kManufacturer, kVazo);
          changed = true;
        } else if (s->Manufacturer() == kVst && s->Identifier() == base::FourCC("VRN ")) {
          SetCodes(s, kVrfx, 239);
          changed = true;
        } else if (s->Manufacturer() == kVst && s->Identifier() == base::FourCC("cdvq")) {
          SetCodes(s, kVrfx, 213);
          s->SetU32(SAUCONFPLUGIN::kProduct, 0);
          changed = true;
        }
        if (s->InputFormat() == 1 && s->OutputFormat() == 2 && s->OutputBusses() < 2) {
          s->SetS8(SAUCONFPLUGIN::kInputFormat, 2);
          input_changed = true;
          changed = true;
        }
        if (changed) taken = search();
      }
    }
    if (taken >= 0) {
      TakeOver(s, catalogue[taken], taken, top, core_audio);
      return true;
    }

    // Not in the catalogue.
    if (input_changed) s->SetS8(SAUCONFPLUGIN::kInputFormat, 1);
    const bool in_use = channel_in_use && IsMultiOutputPlugin(s) == 0;
    char name[SAUCONFPLUGIN::kShortNameBytes + 1] = {};
    std::memcpy(name, s->At(SAUCONFPLUGIN::kShortName), SAUCONFPLUGIN::kShortNameBytes);
    MissingPlugin* entry = nullptr;
    for (int i = 0; i < missing_count; ++i) {
      if (std::strncmp(missing[static_cast<std::size_t>(i)].short_name, name,
                       SAUCONFPLUGIN::kShortNameBytes) == 0)
        entry = &missing[static_cast<std::size_t>(i)];
    }
    if (entry == nullptr && missing_count < kMissingListSize) {
      entry = &missing[static_cast<std::size_t>(missing_count++)];
      std::memcpy(entry->short_name, name, sizeof name);
    }
    if (entry != nullptr && in_use) {
      if (entry->in_use < 127) ++entry->in_use;
      if (code_matches > 0 && entry->format_word == 0)
        entry->format_word = static_cast<std::uint16_t>(FormatClass(s->InputFormat()) +
                                                        PluginOutputChannelCount(s, 999));
    }
    s->SetS16(SAUCONFPLUGIN::kCatalogueIndex, static_cast<std::int16_t>(catalogue_count));
    s->SetS16(SAUCONFPLUGIN::kManagerIndex, -1);
    return true;
  });

  const std::int32_t type = top->DriverType();
  const std::string driver = type == 0 ? GetAudioDriverName(0) : std::string("^P");
  for (int i = 0; i < missing_count; ++i) {
    const MissingPlugin& m = missing[static_cast<std::size_t>(i)];
    if (m.in_use <= 0) continue;
    std::string of_type;
    std::string format;
    if (m.format_word != 0) {
      of_type = "|of type ";
      if (const char* text = PluginFormatWordText(m.format_word)) {
        format = text;
      } else {
        format = std::to_string(m.format_word >> 8) + " - " + std::to_string(m.format_word & 0xFF);
      }
    }
    if (show_again != nullptr) {
      if (*show_again != 1) continue;
      if (DoAlert(257, kPluginMissingAlertShowAgain, driver, m.short_name, of_type, format) != 257)
        *show_again = 0;
    } else {
      DoAlert(1, kPluginMissingAlert, driver, m.short_name, of_type, format);
    }
  }
}

}  // namespace pdx
