#include "realtime/instrument_processing.h"

#include <algorithm>
#include <array>

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "realtime/environment_processing.h"
#include "realtime/sequencer_state.h"
#include "song/clock.h"
#include "song/event.h"
#include "song/song.h"

namespace pdx {

namespace {

using namespace env_data;

// The song's seven instrument controller numbers (signed bytes).
constexpr int kSongControllerNumbers = 354;
constexpr int kControllerSlotCount = 7;

constexpr std::uint8_t kMode4Programs[5] = {126, 123, 125, 127, 124};
constexpr std::uint8_t kMode10Msb[8] = {80, 81, 81, 81, 82, 83, 84, 84};
constexpr std::uint8_t kMode10Lsb[8] = {0, 0, 1, 2, 0, 0, 0, 1};
constexpr std::uint8_t kMode11Msb[9] = {80, 81, 81, 81, 81, 82, 83, 84, 84};
constexpr std::uint8_t kMode11Lsb[9] = {0, 0, 1, 2, 3, 0, 0, 0, 1};
constexpr std::uint8_t kMode13Msb[9] = {80, 81, 81, 81, 81, 81, 82, 84, 84};
constexpr std::uint8_t kMode13Lsb[9] = {0, 0, 1, 2, 3, 4, 0, 0, 1};

constexpr std::array<std::uint8_t, kBankCountMode12> MakeMsb12() {
  std::array<std::uint8_t, kBankCountMode12> t{};
  for (int i = 0; i < 44; ++i) t[i] = 0;
  t[44] = 64;
  t[45] = 126;
  t[46] = 127;
  for (int i = 47; i < kBankCountMode12; ++i) t[i] = 63;
  return t;
}
constexpr std::array<std::uint8_t, kBankCountMode14> MakeMsb14() {
  std::array<std::uint8_t, kBankCountMode14> t{};
  for (int i = 0; i < 46; ++i) t[i] = 0;
  t[46] = 64;
  t[47] = 126;
  t[48] = 127;
  for (int i = 49; i < kBankCountMode14; ++i) t[i] = 63;
  return t;
}
constexpr std::array<std::uint8_t, kBankCountMode12> kMsb12 = MakeMsb12();
constexpr std::array<std::uint8_t, kBankCountMode14> kMsb14 = MakeMsb14();
constexpr std::array<std::uint8_t, kBankCountMode12> kLsb12 = {
    0,   1,   3,  6,  8,  12, 14, 16, 17, 18, 19, 20, 24, 25, 27, 28, 32, 33, 34, 35, 36,
    37,  38,  39, 40, 41, 42, 43, 45, 64, 65, 66, 67, 68, 69, 70, 71, 72, 96, 97, 98, 99,
    100, 101, 0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 64, 65};
constexpr std::array<std::uint8_t, kBankCountMode14> kLsb14 = {
    0,  1,  3,  6,  8,  12, 14,  16,  17, 18, 19, 20, 24, 25, 26, 27, 28, 32, 33,
    34, 35, 36, 37, 38, 39, 40,  41,  42, 43, 45, 64, 65, 66, 67, 68, 69, 70, 71,
    72, 73, 96, 97, 98, 99, 100, 101, 0,  0,  0,  0,  1,  2,  3,  4,  5,  6,  7,
    8,  9,  10, 11, 12, 13, 14,  15,  16, 17, 18, 19, 20, 64, 66, 65, 67};

std::int8_t SongControllerNumber(const CSong* song, int slot) {
  return static_cast<std::int8_t>(song->Byte(kSongControllerNumbers + slot));
}

bool HasInstrumentFields(const CInstCommon* o) {
  return static_cast<std::uint32_t>(kChangeFlags + 4) <= o->BlockSize();
}

bool Extended(const CInstCommon* o) {
  return o->HasExtendedLayout() && HasInstrumentFields(o);
}

void SetFlags(CInstCommon* o, std::uint32_t bits) {
  o->SetU32(kChangeFlags, o->U32(kChangeFlags) | bits);
}

bool IsLearnTarget(CInstCommon* object) {
  const std::int32_t target = Seq().Learn.target.load(std::memory_order_relaxed);
  return target >= 0 && ActiveSongEnvObject(target) == object;
}

void SetChannel(CEv* event, std::int8_t channel) {
  event->SetStatus(static_cast<std::uint8_t>((event->GetStatus() & 0xF0) | (channel & 15)));
}

// CC n = x: the event rewritten to a control change and sent.
void SendControl(CEv* e, CInstCommon* o, ObjectEventHandler send, std::int32_t n, std::int32_t x) {
  e->SetStatus(static_cast<std::uint8_t>(0xB0 | (e->GetStatus() & 15)));
  e->SetMB1(static_cast<std::int16_t>(n));
  e->bytes[12] = static_cast<std::uint8_t>(x);
  send(e, o);
}

// PC x: the event turned into a program change of the same channel.
void SendProgram(CEv* e, CInstCommon* o, ObjectEventHandler send, std::int32_t x) {
  e->SetStatus(static_cast<std::uint8_t>(0xC0 | (e->GetStatus() & 15)));
  e->SetMB1(0);
  e->bytes[12] = static_cast<std::uint8_t>(x);
  send(e, o);
}

// The end of the song area the definition list of an object may use.
const std::uint8_t* ListLimit() {
  CSong* song = EventProcessingSong();
  return song != nullptr ? song->UsedEnd() : nullptr;
}

}  // namespace

const std::uint8_t* BankTableMsb(std::int32_t mode) {
  return mode == 12 ? kMsb12.data() : mode == 14 ? kMsb14.data() : nullptr;
}
const std::uint8_t* BankTableLsb(std::int32_t mode) {
  return mode == 12 ? kLsb12.data() : mode == 14 ? kLsb14.data() : nullptr;
}

void InstrumentProcessEvent(CEv* event, CInstCommon* object) {
  const CEv saved = *event;
  const std::uint8_t status = event->GetStatus();
  if (status > 0xEF || event->GetPureClock() < 0 || !HasInstrumentFields(object)) {
    PassOnEvent(event, object);
    *event = saved;
    return;
  }
  const bool extended = Extended(object);
  if (extended) {
    object->SetU8(kLastStatus, status);
    SetFlags(object, 0x800);
  }
  if (status >= 0x80 && status <= 0xAF) {
    const std::int32_t n = event->GetData1();
    if (n < object->S8(kKeyLimitLow) || n > object->S8(kKeyLimitHigh)) return;
    const std::int32_t v = event->GetData2();
    if ((status & 0xF0) == 0x90 && v != 0) {
      if (v < object->S8(kVelocityLimitLow) || v > object->S8(kVelocityLimitHigh)) return;
      event->bytes[12] =
          static_cast<std::uint8_t>(std::clamp(v + object->S8(kVelocityOffset), 1, 127));
    }
    std::int32_t t = event->GetMB1() + object->S8(kTransposition);
    while (t > 127) t -= 12;
    while (t < 0) t += 12;
    event->SetMB1(static_cast<std::int16_t>(t));
  } else if (status >= 0xB0 && status <= 0xBF) {
    const std::int32_t n = event->GetData1();
    const std::int32_t v = event->GetData2();
    if (n == 0 || n == 32) {
      if (PlayBankMessages(object->S8(kChannel), event, object, &PassOnEvent) == 1) {
        *event = saved;
        return;
      }
      if (extended) {
        object->SetU8(n == 0 ? kBankMsb : kBankLsb, static_cast<std::uint8_t>(v));
        SetFlags(object, 0x200);
      }
    }
    if (extended) {
      SequencerEngineState& s = Seq();
      const CSong* song = EventProcessingSong();
      for (int i = 0; song != nullptr && i < kControllerSlotCount; ++i) {
        if (SongControllerNumber(song, i) != n) continue;
        if (IsLearnTarget(object) && CaptureLearnEvent(object, event) == 1) {
          *event = saved;
          return;
        }
        const int slot = kControllerSlots + 2 * i;
        const auto value = static_cast<std::uint16_t>(v * 256);
        if (value == object->U16(slot) &&
            s.EditedControllerSlot.load(std::memory_order_relaxed) != object->At(slot))
          continue;
        if (s.WriteLiveAutomation && s.WriteLiveAutomation(object, n, v)) break;
        object->SetU16(slot, value);
        SetFlags(object, 1u << i);
      }
    }
  } else if (status >= 0xC0 && status <= 0xCF) {
    if (extended) {
      const auto program = object->U16(kProgram);
      object->SetU16(kProgram,
                     static_cast<std::uint16_t>((program & ~0x7F) | (event->GetData2() & 0x7F)));
      SetFlags(object, 0x100);
    }
  }
  const std::int8_t channel = object->S8(kChannel);
  if (channel >= 0) SetChannel(event, channel);
  PassOnEvent(event, object);
  *event = saved;
}

void MultiInstrumentProcessEvent(CEv* event, CInstCommon* object) {
  const CEv saved = *event;
  const std::uint8_t status = event->GetStatus();
  if (status <= 0xEF && event->GetPureClock() >= 0 && Extended(object)) {
    const std::int8_t channel = object->S8(kChannel);
    if (channel >= 0) SetChannel(event, channel);
    const std::int8_t mode = object->S8(kBankSelectMode);
    if ((status & 0xF0) == 0xB0 && mode != 0) {
      const std::int32_t n = event->GetData1();
      if (n == 0) {
        *event = saved;
        return;
      }
      if (n == 32) {
        if (mode < 0) {
          if (PlayBankMessages(channel, event, object, &PassOnEvent) == 0)
            TranslateBankSelect(mode, event, object, &PassOnEvent);
        } else {
          TranslateBankSelect(mode, event, object, &PassOnEvent);
        }
        *event = saved;
        return;
      }
    }
  }
  PassOnEvent(event, object);
  *event = saved;
}

std::int32_t PlayBankMessages(std::int32_t channel, CEv* event, CInstCommon* object,
                              ObjectEventHandler send) {
  CEv* list = object->DefinitionList();
  const std::uint8_t* limit = ListLimit();
  if (list == nullptr || limit == nullptr || list->bytes + 16 > limit || list->IsEnd()) return 0;
  std::int32_t bank = -1;
  if (event != nullptr) {
    if (event->GetMB1() != 32) return 1;
    bank = static_cast<std::int8_t>(event->GetData2());
  }
  if (channel < 0) channel = event != nullptr ? (event->GetStatus() & 15) : 0;
  SequencerEngineState& s = Seq();
  const std::int16_t nesting = s.ImmediateSendNesting;
  s.ImmediateSendNesting = 0;
  const std::int64_t from = MakeClock(kSongStartTicks + 256 * bank, 0);
  const std::int64_t to = MakeClock(kSongStartTicks + 256 * bank + 256, 0);
  CEv* e = list;
  while (e->bytes + 16 <= limit && !e->IsEnd() && e->GetPureClock() < to) {
    const std::int32_t parts = std::max(1, e->DistanceToNextMain());
    if (!e->IsExt() && e->GetPureClock() >= from) {
      // A copy is sent, so the stored list never changes under its readers.
      CEv message[2];
      message[0] = *e;
      message[1].InitEndMarker();
      const std::uint8_t st = message[0].GetStatus();
      if (st >= 0x80 && st <= 0xEF) SetChannel(&message[0], static_cast<std::int8_t>(channel));
      message[0].SetSelected(false);
      send(message, object);
    }
    e += parts;
  }
  s.ImmediateSendNesting = nesting;
  return 1;
}

void TranslateBankSelectByTable(std::int32_t count, const std::uint8_t* msb,
                                const std::uint8_t* lsb, CEv* e, CInstCommon* o,
                                ObjectEventHandler send) {
  const std::int32_t b = static_cast<std::int8_t>(e->GetData2());
  if (b >= 0 && b < count) {
    SendControl(e, o, send, 0, msb[b]);
    SendControl(e, o, send, 32, lsb[b]);
  } else {
    send(e, o);
  }
}

void TranslateBankSelect(std::int32_t mode, CEv* e, CInstCommon* o, ObjectEventHandler send) {
  const std::int32_t b = static_cast<std::int8_t>(e->GetData2());
  const std::int32_t bi = std::max(b, 0);
  switch (mode) {
    case 1:
    case 15:
      SendControl(e, o, send, 0, b);
      SendControl(e, o, send, 32, 0);
      break;
    case 3:
      SendControl(e, o, send, 0, b);
      break;
    case 4:
      SendProgram(e, o, send, (b >= 0 && b <= 4) ? kMode4Programs[b] : 127 - b);
      break;
    case 5:
      SendControl(e, o, send, 32, b + 32);
      break;
    case 6:
      SendControl(e, o, send, 0, b + 80);
      SendControl(e, o, send, 32, 0);
      break;
    case 7:
      SendProgram(e, o, send, b + 100);
      break;
    case 8:
      SendProgram(e, o, send, b + 117);
      break;
    case 9:
      SendControl(e, o, send, 31, 64);
      SendProgram(e, o, send, b);
      SendControl(e, o, send, 31, 0);
      break;
    case 10:
      if (b >= 0 && b <= 7) {
        SendControl(e, o, send, 0, kMode10Msb[b]);
        SendControl(e, o, send, 32, kMode10Lsb[b]);
      } else {
        SendControl(e, o, send, 0, b + 77);
        SendControl(e, o, send, 32, 0);
      }
      break;
    case 11:
    case 13: {
      const std::uint8_t* msb = mode == 11 ? kMode11Msb : kMode13Msb;
      const std::uint8_t* lsb = mode == 11 ? kMode11Lsb : kMode13Lsb;
      SendControl(e, o, send, 0, msb[std::min(bi, 8)]);
      SendControl(e, o, send, 32, bi <= 8 ? lsb[bi] : b - 7);
      break;
    }
    case 12:
      TranslateBankSelectByTable(kBankCountMode12, kMsb12.data(), kLsb12.data(), e, o, send);
      break;
    case 14:
      TranslateBankSelectByTable(kBankCountMode14, kMsb14.data(), kLsb14.data(), e, o, send);
      break;
    default:
      send(e, o);
      break;
  }
}

void CollectTranslatedEvent(CEv* event, CInstCommon* /*object*/) {
  SequencerEngineState& s = Seq();
  if (s.CollectorCount >= 2) return;
  s.Collector[s.CollectorCount++] = *event;
}

std::int32_t FindBankNumber(std::int32_t mode, CEv* first) {
  if (first == nullptr) return -1;
  CEv* second = first->NextMain();
  if (second->IsEnd() || second->GetStatus() != 0xB0) return -1;
  const bool first_selected = first->IsSelected();
  const bool second_selected = second->IsSelected();
  first->SetSelected(false);
  second->SetSelected(false);
  SequencerEngineState& s = Seq();
  std::int32_t found = -1;
  for (std::int32_t b = 0; b <= 62 && found < 0; ++b) {
    CEv probe;
    probe.Init(1);
    probe.SetStatus(static_cast<std::uint8_t>(0xB0 | (first->GetStatus() & 15)));
    probe.SetMB1(32);
    probe.bytes[12] = static_cast<std::uint8_t>(b);
    s.Collector[0].InitEndMarker();
    s.Collector[1].InitEndMarker();
    s.CollectorCount = 0;
    TranslateBankSelect(mode, &probe, nullptr, &CollectTranslatedEvent);
    const CEv& c0 = s.Collector[0];
    const CEv& c1 = s.Collector[1];
    const bool first_matches =
        !c0.IsEnd() && c0.GetMB1() == first->GetMB1() && c0.GetData2() == first->GetData2();
    const bool second_matches =
        c1.IsEnd() || (c1.GetMB1() == second->GetMB1() && c1.GetData2() == second->GetData2());
    if (first_matches && second_matches) found = b;
  }
  first->SetSelected(first_selected);
  second->SetSelected(second_selected);
  return found;
}

void SetInstrumentControllerValue(CEv* event, std::int32_t reference, std::int32_t flags) {
  CInstCommon* o = ActiveSongEnvObject(reference);
  if (o == nullptr || o->Type() != kEnvInstrument || !Extended(o)) return;
  SequencerEngineState& s = Seq();
  if ((flags & 1) != 0 && s.AutomationTakesValue && s.AutomationTakesValue(o)) return;
  const CSong* song = EventProcessingSong();
  if (song == nullptr) return;
  const std::int32_t n = event->GetData1();
  for (int i = 0; i < kControllerSlotCount; ++i) {
    if (SongControllerNumber(song, i) != n) continue;
    o->SetU16(kControllerSlots + 2 * i, static_cast<std::uint16_t>(event->GetData2() * 256));
    SetFlags(o, 1u << i);
  }
}

}  // namespace pdx
