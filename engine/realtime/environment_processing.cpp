#include "realtime/environment_processing.h"

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "environment/midi_input.h"
#include "realtime/event_dispatch.h"
#include "realtime/instrument_processing.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"
#include "song/event.h"
#include "song/song.h"

namespace pdx {

namespace {

constexpr std::uint8_t kPortSendBits = 0xC0;

// The destination of a cable of an object: an object of the active song
// by reference (*reference set), or an object inside the same block (a
// relative cable). Null when the cable leads nowhere.
CInstCommon* CableTarget(CInstCommon* object, const std::uint8_t* cable, std::int32_t* reference) {
  *reference = -1;
  if ((cable[2] & kCableExtended) != 0) {
    std::uint8_t* p = object->Bytes() + 2 * static_cast<std::ptrdiff_t>(CableDestination(cable));
    return IsActiveSongObjectAddress(p) ? reinterpret_cast<CInstCommon*>(p) : nullptr;
  }
  const std::int32_t ref = CableDestination(cable);
  if (ref < 0) return nullptr;
  *reference = ref;
  return ActiveSongEnvObject(ref);
}

// The cable of an outlet, or outlet 0 when it does not exist or leads
// nowhere; null when outlet 0 does not exist either.
std::uint8_t* OutletOrRest(CInstCommon* object, std::int32_t outlet) {
  std::uint8_t* cable = object->Cable(outlet);
  if (cable == nullptr || CableDestination(cable) == 0) cable = object->Cable(0);
  return cable;
}

bool Fits(const CInstCommon* o, int offset, int width) {
  return static_cast<std::uint32_t>(offset + width) <= o->BlockSize();
}

}  // namespace

CInstCommon* PortObject() {
  return reinterpret_cast<CInstCommon*>(Seq().PortObjectRecord.data());
}

void DispatchEventToObject(CEv* event, CInstCommon* object) {
  if (event == nullptr || object == nullptr) return;
  EnvironmentState& env = Env();
  if (env.DispatchBudget > -32000) --env.DispatchBudget;
  if (env.DispatchBudget < 1) return;
  ObjectHandlerFor(object)(event, object);
}

void PassOnEvent(CEv* event, CInstCommon* object) {
  if (object->IsBusy()) return;
  object->SetBusy(true);
  SendToCables(event, object);
  object->SetBusy(false);
}

void SendEventToPort(CEv* event, std::uint8_t port) {
  CInstCommon* o = PortObject();
  EnvironmentState& env = Env();
  if ((port & kPortSendBits) != 0) {
    o->SetU8(env_offset::kType, kEnvInterface);
    if (env.DispatchBudget <= 9) env.DispatchBudget = 10;
    o->SetU8(env_data::kPort, port & 63);
    DispatchEventToObject(event, o);
    o->SetU8(env_data::kPort, 0);
  } else {
    env.Handlers[kEnvInterface](event, o);
  }
}

void SendEventToPortDirect(CEv* event, std::uint8_t port) {
  if ((port & kPortSendBits) == 0) return;
  CInstCommon* o = PortObject();
  o->SetU8(env_data::kPort, port & 63);
  Env().Handlers[kEnvInterface](event, o);
  o->SetU8(env_data::kPort, 0);
}

void RouteInputEvent(CEv* event, CInstCommon* object) {
  if (event == nullptr || object == nullptr) return;
  SequencerEngineState& s = Seq();
  if (object == ActiveSongEnvObject(0)) {
    SequencerInputProcessEvent(event, nullptr);
    return;
  }
  if (object->U8(env_data::kPhysicalInputPort) == 0) {
    SendToCables(event, object);
    return;
  }
  std::uint8_t* cable = OutletOrRest(object, s.PortBeingProcessed & 63);
  if (cable == nullptr) return;
  if (s.CopyInputFlag > 0) {
    s.CopyBuffer[0] = *event;
    s.CopyBuffer[1].InitEndMarker();
    event = s.CopyBuffer.data();
  }
  std::int32_t reference;
  CInstCommon* destination = CableTarget(object, cable, &reference);
  if (destination != nullptr) DispatchEventToObject(event, destination);
}

std::int32_t CaptureLearnEvent(CInstCommon* object, CEv* event) {
  LearnState& learn = Seq().Learn;
  if (!learn.armed.load(std::memory_order_acquire)) return 0;
  const std::uint32_t size = object->BlockSize();
  switch (object->Type()) {
    case kEnvFader:
      if (size <= 717) return 0;
      break;
    case kEnvGMMixer:
      if (size <= 249) return 0;
      break;
    case kEnvChannelStrip:
      if (size <= 953) return 0;
      break;
    case kEnvInstrument:
      if (size <= 747) return 0;
      break;
    default:
      return 0;
  }
  const std::uint8_t status = event->GetStatus();
  if (status < 0x70) return 0;
  const std::uint8_t filter = learn.status_filter.load(std::memory_order_relaxed);
  if (filter != 0) {
    const std::int16_t number = learn.number_filter.load(std::memory_order_relaxed);
    if (!(number < 0 || number == event->GetMB1())) return 0;
    if (filter != status) return 0;
  }
  const std::uint8_t mode = learn.mode.load(std::memory_order_relaxed);
  if (mode != 1 && mode != 2) return 0;
  if (learn.captured.load(std::memory_order_acquire)) return 1;  // the last one is still unread
  CSong* song = ActiveSong();
  learn.learned_object = -1;
  if (song != nullptr) {
    const std::int32_t slots = song->SlotCount(kTableEnvObjects);
    for (std::int32_t i = 0; i < slots; ++i) {
      if (song->GetEnvObject(4 * i) == object) {
        learn.learned_object = 4 * i;
        break;
      }
    }
  }
  learn.learned_event = *event;
  learn.captured.store(true, std::memory_order_release);
  return 1;
}

namespace {

bool IsLearnTarget(CInstCommon* object) {
  const std::int32_t target = Seq().Learn.target.load(std::memory_order_relaxed);
  return target >= 0 && ActiveSongEnvObject(target) == object;
}

}  // namespace

void MonitorProcessEvent(CEv* event, CInstCommon* object) {
  using namespace env_data;
  if (object->IsBusy()) return;
  if (!Fits(object, kMonitorSlots, 16 * kMonitorSlotCount)) {
    PassOnEvent(event, object);
    return;
  }
  std::int32_t index = object->S8(kMonitorIndex) + 1;
  if (index > kMonitorSlotCount - 1 || index < 0) index = 0;
  object->SetS8(kMonitorIndex, static_cast<std::int8_t>(index));
  object->SetBusy(true);
  object->SetU8(kMonitorFlags, static_cast<std::uint8_t>(object->U8(kMonitorFlags) | 0x04));
  *reinterpret_cast<CEv*>(object->At(kMonitorSlots + 16 * index)) = *event;
  SendToCables(event, object);
  object->SetBusy(false);
}

void ChannelSplitterProcessEvent(CEv* event, CInstCommon* object) {
  std::uint8_t* cable = OutletOrRest(object, (event->GetStatus() & 15) + 1);
  if (cable == nullptr) return;
  EnvironmentState& env = Env();
  std::int32_t reference;
  CInstCommon* destination = CableTarget(object, cable, &reference);
  if (destination == nullptr) return;
  const std::int32_t saved = env.SourceReference;
  if (reference >= 0) env.SourceReference = reference;
  DispatchEventToObject(event, destination);
  env.SourceReference = saved;
}

void GMMixerProcessEvent(CEv* event, CInstCommon* object) {
  using namespace env_data;
  const std::uint8_t status = event->GetStatus();
  if (status < 0xF0 && !event->IsExt() && event->GetPureClock() >= 0 &&
      Fits(object, kGMLastStatus, 16)) {
    const int c = status & 15;
    const bool learn_target = IsLearnTarget(object);
    auto may_store = [&] { return !(learn_target && CaptureLearnEvent(object, event) == 1); };
    auto flag = [&](std::uint16_t bits) {
      object->SetU16(kGMChangeFlags,
                     static_cast<std::uint16_t>(object->U16(kGMChangeFlags) | bits));
    };
    object->SetU8(kGMLastStatus + c, status & 0xF0);
    object->SetU16(kGMChannelSeen,
                   static_cast<std::uint16_t>(object->U16(kGMChannelSeen) | (1u << c)));
    if (status >= 0xB0 && status <= 0xCF) {
      object->SetU16(kGMControllerSeen,
                     static_cast<std::uint16_t>(object->U16(kGMControllerSeen) | (1u << c)));
      const std::int32_t n = event->GetMB1();
      const std::uint8_t v = event->GetData2();
      if ((status & 0xF0) == 0xB0) {
        struct Assignable {
          int controller, value;
          std::uint16_t flag;
        };
        static constexpr Assignable kAssignable[4] = {
            {kGMControllerRow3, kGMKnobRow3, 0x40},
            {kGMControllerRow2, kGMKnobRow2, 0x20},
            {kGMControllerRow1, kGMKnobRow1, 0x10},
            {kGMControllerRow4, kGMKnobRow4, 0x04},
        };
        bool done = false;
        for (const Assignable& a : kAssignable) {
          if (n == object->U8(a.controller)) {
            if (may_store()) {
              object->SetU8(a.value + c, v);
              flag(a.flag);
            }
            done = true;
            break;
          }
        }
        if (!done && n == 7) {
          const std::uint8_t old = object->U8(kGMVolume + c);
          if (!(v == 0 && (old & 0x80) != 0) && may_store()) {
            object->SetU8(kGMVolume + c, v != 0 ? v : static_cast<std::uint8_t>(old & 0x80));
            flag(0x02);
          }
        } else if (!done && (n == 0 || n == 32)) {
          if (may_store()) {
            object->SetU8(kGMBank + 2 * c + (n == 32 ? 1 : 0), v);
            flag(0x01);
          }
        }
      } else if (may_store()) {
        object->SetU8(kGMProgram + c, v);
        flag(0x01);
      }
    }
  }
  PassOnEvent(event, object);
}

void InstallRealtimeObjectHandlers() {
  ObjectHandlerTable& h = ObjectHandlers();
  h[kEnvInstrument] = &InstrumentProcessEvent;
  h[kEnvChannelSplitter] = &ChannelSplitterProcessEvent;
  h[kEnvMidiClick] = &PassOnEvent;
  h[kEnvSequencerInput] = &SequencerInputProcessEvent;
  h[kEnvMultiInstrument] = &MultiInstrumentProcessEvent;
  h[kEnvMonitor] = &MonitorProcessEvent;
  h[kEnvGMMixer] = &GMMixerProcessEvent;
  h[kEnvOrnament] = &PassOnEvent;
}

}  // namespace pdx
