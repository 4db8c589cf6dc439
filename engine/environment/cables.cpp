#include "environment/cables.h"

#include <algorithm>
#include <cstdlib>

#include "base/alerts.h"
#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/project_services.h"
#include "environment/env_objects.h"
#include "environment/env_state.h"
#include "environment/message_posting.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::StoreBE32;

constexpr std::int32_t kTable = kEnvObjectTable;
constexpr std::uint8_t kPortSendBits = 0xC0;

// Whether an object shows in the environment window's layer (all objects
// show without an environment window).
bool ShownInWindowLayer(const CInstCommon* o) {
  const EnvWindowView* w = EnvironmentWindow();
  return ShownInLayer(o, w != nullptr ? w->layer : 0);
}

bool Selected(const std::uint8_t* cable) {
  return (cable[2] & kCableSelected) != 0;
}
void SetSelected(std::uint8_t* cable, bool on) {
  cable[2] = static_cast<std::uint8_t>(on ? cable[2] | kCableSelected : cable[2] & ~kCableSelected);
}

std::int8_t OutletRule(const CInstCommon* o) {
  const std::uint8_t t = o->Type();
  return t < kEnvTypeCount ? Env().Types[t].outlets : 0;
}

bool HasFixedOutlets(const CInstCommon* o) {
  return OutletRule(o) < 0;
}

void Draw(std::int32_t x, std::int32_t y, CInstCommon* o, std::uint8_t* cable) {
  DrawCable(x, y, o, cable);
}

std::int32_t Ask(const char* question) {
  return DoAlert(1, question);
}

}  // namespace

std::uint8_t* AppendCables(CInstCommon* object, std::int32_t count, std::int32_t destination) {
  if (object == nullptr || object->Type() == kEnvNoOutput) return nullptr;
  if (count <= 0) {
    DoAlert(1, kZeroCablesAlert);
    return nullptr;
  }
  const std::uint32_t size = object->BlockSize();
  {
    SongEditScope edit;
    if (SongMemInsert(object->BlockEnd(), 4 * count) != 0) return nullptr;
    object->SetBlockSize(size + 4 * static_cast<std::uint32_t>(count));
  }
  std::uint8_t* cable = object->At(static_cast<int>(size));
  for (std::int32_t i = 0; i < count; ++i, cable += 4) {
    cable[2] = 0;
    cable[3] = 0;
    SetCableDestination(cable, destination);
  }
  return cable - 4;
}

void DeleteCable(CInstCommon* object, std::uint8_t* cable) {
  if (object == nullptr || cable == nullptr) {
    DoAlert(1, kIllegalCableAlert);
    return;
  }
  const std::uint8_t type = object->Type();
  if (type == kEnvChannelSplitter || type == kEnvPhysicalInput) {
    ClearCableDestination(cable);
    SetSelected(cable, false);
    return;
  }
  const std::uint32_t size = object->BlockSize();
  if (SongMemRemove(cable, 4) != 0) return;
  object->SetBlockSize(size - 4);
}

std::int32_t ForEachCable(const void* argument, std::int32_t x, std::int32_t y, std::int32_t mode) {
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  EnvironmentState& env = Env();
  env.CablesChanged = false;
  if (mode == kCableFindSelected) {
    env.FoundObject = nullptr;
    env.FoundCable = nullptr;
  }
  if (mode == kCableHitTest) {
    env.HitPriority = 30000;
    env.FoundObject = nullptr;
    env.FoundCable = nullptr;
  }
  std::int32_t reconnect_to = 0;
  if ((mode == kCableReconnect) && argument != nullptr)
    reconnect_to = CableDestination(static_cast<const std::uint8_t*>(argument));

  const bool window = env.CurrentWindow != nullptr;
  const std::int32_t table_bytes = song->TableByteSize(kTable);
  const std::int32_t slots = song->SlotCount(kTable);
  const std::uint32_t free_word = slots > 0 ? LoadBE32(song->SlotAt(kTable, 0)) : 0;
  bool illegal_low_bits = false;
  std::int32_t result = 0;
  bool finished = false;

  // Entry 0, the null object, has no cables and is never selected.
  for (std::int32_t i = 1; i < slots && !finished; ++i) {
    std::uint8_t* slot = song->SlotAt(kTable, 4 * i);
    const std::uint32_t word = LoadBE32(slot);
    if (word == 0) break;
    if (word == free_word) continue;
    if (!song->IsBlockAddress(word)) continue;
    auto* o = reinterpret_cast<CInstCommon*>(song->FromAreaAddress(word));
    if (o->CableListOffset() < static_cast<std::uint32_t>(env_offset::kTypeData) ||
        o->CableListOffset() > o->BlockSize()) {
      // A damaged object leaves the table.
      StoreBE32(slot, free_word);
      continue;
    }
    if (mode != kCablePropagate && mode != kCableFindUnconnected && mode != kCableRemap && window) {
      if (o->IsHidden() || !ShownInWindowLayer(o)) continue;
    }
    if (mode == kCableSelectAll) o->SetS8(env_offset::kState, 1);
    if (mode == kCableSelectObjects) {
      o->SetS8(env_offset::kState, 1);
      continue;
    }
    if (mode == kCableRemap && o->Type() == kEnvAlias && o->State() > 0 && env.RemapReference) {
      for (int offset : {env_data::kAliasTarget, env_data::kAliasDrawnTarget}) {
        bool found = false;
        const std::int32_t mapped = env.RemapReference(o->S16(offset), &found);
        if (found) o->SetS16(offset, static_cast<std::int16_t>(mapped));
      }
    }

    bool counted_object = false;
    const std::int32_t cables = o->CableCount();
    for (std::int32_t k = 0; k < cables && !finished; ++k) {
      std::uint8_t* cable = o->Cable(k);
      const std::int32_t d = CableDestination(cable);
      if ((d & 3) != 0) {
        ClearCableDestination(cable);
        illegal_low_bits = true;
        continue;
      }
      if (d < 0) continue;
      if (d == 0) {
        if (mode == kCableFindUnconnected && !HasFixedOutlets(o)) {
          env.FoundObject = o;
          env.FoundCable = cable;
          result = 1;
          finished = true;
        }
        continue;
      }
      if (d >= table_bytes) {
        if (mode == kCableRemap) {
          bool found = false;
          const std::int32_t mapped = env.RemapReference ? env.RemapReference(d, &found) : 0;
          if (found && (o->Flags() & kEnvFlagRemap) != 0) SetCableDestination(cable, mapped);
        } else {
          ClearCableDestination(cable);
        }
        continue;
      }
      CInstCommon* dest = song->GetEnvObject(d);
      switch (mode) {
        case kCableSelectTo:
          if (!Selected(cable) && (argument == nullptr || argument == dest)) {
            SetSelected(cable, true);
            Draw(x, y, o, cable);
          }
          break;
        case kCableDeselectTo:
          if (Selected(cable) && (argument == nullptr || argument == dest)) {
            SetSelected(cable, false);
            Draw(x, y, o, cable);
          }
          break;
        case kCableHitTest: {
          CablePoint points[10];
          std::int16_t frame[4];
          const std::int32_t n =
              ComputeCablePoints(points, x, y, o, GetCableTargetFrameCopy(d, frame), k);
          const std::int32_t hit = HitCableSegments(n, points, 4);
          if (hit != 0) {
            std::int32_t priority = env.HitDistance;
            if (Selected(cable)) --priority;
            if (priority < env.HitPriority) {
              env.HitPriority = static_cast<std::int16_t>(priority);
              env.FoundObject = o;
              env.FoundCable = cable;
              result = hit;
            }
          }
          break;
        }
        case kCableSelectOnly:
          if (cable == argument) {
            if (!Selected(cable)) {
              SetSelected(cable, true);
              Draw(x, y, o, cable);
            }
          } else if (Selected(cable)) {
            SetSelected(cable, false);
            Draw(x, y, o, cable);
          }
          break;
        case kCableSelectAround: {
          CInstCommon* shown = dest->IsHidden() ? GetShownCableTarget(dest) : dest;
          const bool dest_selected = shown != nullptr && shown->State() > 0;
          if (!Selected(cable) && (o->State() > 0 || dest_selected)) {
            SetSelected(cable, true);
            Draw(x, y, o, cable);
          }
          break;
        }
        case kCableFindSelected:
          if (env.FoundObject == nullptr && o->State() > 0) {
            env.FoundObject = o;
            env.FoundCable = o->Cable(0);
          }
          if (Selected(cable)) {
            env.FoundObject = o;
            env.FoundCable = cable;
            CablePoint points[10];
            std::int16_t frame[4];
            const std::int32_t n =
                ComputeCablePoints(points, x, y, o, GetCableTargetFrameCopy(d, frame), k);
            std::int32_t l = points[0].x, r = points[0].x, t = points[0].y, b = points[0].y;
            for (std::int32_t p = 1; p < n; ++p) {
              l = std::min(l, points[p].x);
              r = std::max(r, points[p].x);
              t = std::min(t, points[p].y);
              b = std::max(b, points[p].y);
            }
            env.FoundBounds = {l, t, r - l, b - t};
            result = 1;
            finished = true;
          }
          break;
        case kCableDeselectAll:
          SetSelected(cable, false);
          break;
        case kCableReconnect:
          if (!counted_object && Selected(cable)) {
            counted_object = true;
            ++result;
            SetCableDestination(cable, reconnect_to);
          }
          break;
        case kCableSelectAll:
          SetSelected(cable, true);
          break;
        case kCablePropagate:
          if ((o->Flags() & kEnvFlagPropagation) != 0 && dest != song->GetEnvObject(0) &&
              (dest->Flags() & kEnvFlagPropagation) == 0) {
            dest->SetU8(env_offset::kFlags,
                        static_cast<std::uint8_t>(dest->Flags() | kEnvFlagPropagation));
            env.CablesChanged = true;
          }
          break;
        case kCableFindUnconnected:
          if (dest->Type() == kEnvNoOutput) {
            env.FoundObject = o;
            env.FoundCable = cable;
            result = 1;
            finished = true;
          }
          break;
        case kCableCountSelected:
          if (!counted_object && Selected(cable)) {
            counted_object = true;
            ++result;
          }
          break;
        case kCableRemap:
          if ((o->Flags() & kEnvFlagRemap) != 0 && env.RemapReference) {
            bool found = false;
            const std::int32_t mapped = env.RemapReference(d, &found);
            if (found) SetCableDestination(cable, mapped);
          }
          break;
        case kCableDrawSelected:
          if (Selected(cable)) Draw(x, y, o, cable);
          break;
        case kCableSelectOwners:
          if (Selected(cable) && o->State() <= 0) o->SetS8(env_offset::kState, 1);
          break;
        default:
          break;
      }
    }
  }
  if (illegal_low_bits) DoAlert(1, kIllegalCableDeletedAlert);
  return result;
}

std::int32_t DeleteSelectedCables(std::int32_t redraw) {
  EnvironmentState& env = Env();
  std::int32_t deleted = 0;
  for (int n = 0; n < 100; ++n) {
    if (ForEachCable(nullptr, 0, 0, kCableFindSelected) != 1) break;
    DeleteCable(env.FoundObject, env.FoundCable);
    ++deleted;
  }
  if (deleted > 0 && redraw != 0 && env.Interaction.redraw_window) env.Interaction.redraw_window();
  return 0;
}

void DeleteUnconnectedOutlets() {
  EnvironmentState& env = Env();
  for (int n = 0; n < 100; ++n) {
    if (ForEachCable(nullptr, 0, 0, kCableFindUnconnected) != 1) break;
    DeleteCable(env.FoundObject, env.FoundCable);
  }
}

void SelectCableTargets(CInstCommon* object, std::int32_t depth, std::uint32_t deadline) {
  if (object == nullptr || depth < 1 || base::TicksNow() > deadline) return;
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  const std::int32_t cables = object->CableCount();
  for (std::int32_t k = 0; k < cables; ++k) {
    const std::int32_t d = CableDestination(object->Cable(k)) & ~3;
    CInstCommon* dest = song->GetEnvObject(d);
    if (dest == nullptr) continue;
    if (!dest->IsHidden()) dest->SetS8(env_offset::kState, 1);
    if (dest != object) SelectCableTargets(dest, depth - 1, deadline);
  }
}

CInstCommon* GetShownCableTarget(CInstCommon* o) {
  if (o == nullptr) return nullptr;
  if (!o->IsHidden()) return o;
  if (o->CableCount() == 0) return nullptr;
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  CInstCommon* dest = song->GetEnvObject(CableDestination(o->Cable(0)));
  return (dest != nullptr && !dest->IsHidden()) ? dest : nullptr;
}

const std::uint8_t* GetCableTargetFrame(std::int32_t reference) {
  CSong* song = CurrentSong();
  if (song == nullptr || reference == 0) return nullptr;
  CInstCommon* o = song->GetEnvObject(reference);
  if (o == nullptr || o == song->GetEnvObject(0)) return nullptr;
  if (o->IsHidden()) {
    if (o->State() != kEnvStateContextInstrument) return nullptr;
    o = GetShownCableTarget(o);
    if (o == nullptr) return nullptr;
  }
  if (!ShownInWindowLayer(o)) return nullptr;
  return o->At(env_offset::kFrameLeft);
}

std::int16_t* GetCableTargetFrameCopy(std::int32_t reference, std::int16_t* frame) {
  const std::uint8_t* f = GetCableTargetFrame(reference);
  if (f == nullptr) return nullptr;
  for (int k = 0; k < 4; ++k) frame[k] = base::LoadBES16(f + 2 * k);
  return frame;
}

std::int32_t CableOutletIndex(CInstCommon* object, const std::uint8_t* cable) {
  return static_cast<std::int32_t>((cable - object->CableListStart()) / 4);
}

void ClickOutlet(void* view, CInstCommon* object, std::uint32_t position) {
  EnvironmentState& env = Env();
  EnvInteraction& ui = env.Interaction;
  EnvWindowView* w = env.CurrentWindow;
  CSong* song = CurrentSong();
  if (object == nullptr || song == nullptr) return;
  if (w != nullptr && (w->protect_flags & 0x02) != 0) return;
  const std::int32_t ref = GetEnvObjectRef(object);
  const std::int32_t before = object->CableCount();
  const std::uint32_t start = object->CableListOffset();

  if (position >= object->BlockSize()) {
    const auto k = static_cast<std::int32_t>((position - start) / 4);
    std::int32_t add = 1;
    if (HasFixedOutlets(object)) {
      const std::int32_t n = -OutletRule(object);
      if (k > n) {
        if (++env.RefusedOutletClicks >= 3) {
          DoAlert(1, kUselessCableAlert);
          env.RefusedOutletClicks = 0;
        }
        if (ui.wait_mouse_up) ui.wait_mouse_up();
        return;
      }
      add = k - before + 1;
    }
    env.RefusedOutletClicks = 0;
    std::uint8_t* last = AppendCables(object, add, 0);
    if (last == nullptr) return;
    object = song->GetEnvObject(ref);
    if (ui.redraw_object) ui.redraw_object(object);
    DragCable(object, object->Cable(object->CableCount() - 1), view, ui.option_modifier, false);
    object = song->GetEnvObject(ref);
    const std::uint8_t type = object->Type();
    const bool instrument_like = type == kEnvInstrument || type == kEnvMappedInstrument ||
                                 type == kEnvMidiClick || type == kEnvMultiInstrument ||
                                 type == kEnvGMMixer;
    if (before == 0 && object->CableCount() > 0 && instrument_like &&
        object->U8(env_data::kPort) > 63) {
      switch (Ask(kRemovePortQuestion)) {
        case 1:  // Cancel: the new cable goes again
          DeleteCable(object, object->Cable(object->CableCount() - 1));
          if (ui.redraw_object) ui.redraw_object(song->GetEnvObject(ref));
          break;
        case 3:  // Remove the port setting
          object->SetU8(env_data::kPort, object->U8(env_data::kPort) % 64);
          if (ui.refresh_inspector) ui.refresh_inspector();
          break;
        default:
          break;
      }
    }
    return;
  }

  // An existing cable.
  std::uint8_t* cable = object->At(static_cast<int>(start + (position - start) / 4 * 4));
  const bool was_selected = Selected(cable);
  const bool dragged = ui.mouse_dragged ? ui.mouse_dragged() : false;
  if (ui.extend_modifier) {
    if (!dragged) {
      SetSelected(cable, !was_selected);
      Draw(0, 0, object, cable);
      return;
    }
    SetSelected(cable, true);
  } else if (!was_selected) {
    ForEachCable(cable, 0, 0, kCableSelectOnly);
  }
  if (w != nullptr && w->tool == 3) {
    ForEachCable(nullptr, 0, 0, kCableSelectOwners);
    if (ui.set_undo_title) ui.set_undo_title("Clear Cables");
    MakeUndoStep(11, 0);
    DeleteSelectedCables(1);
    for (std::int32_t i = 1; i < song->SlotCount(kTable); ++i) {
      CInstCommon* o = song->GetEnvObject(4 * i);
      if (o != nullptr && o != song->GetEnvObject(0) && o->State() > 0)
        o->SetS8(env_offset::kState, 0);
    }
    if (ui.run_job) ui.run_job(1034);
    return;
  }
  Draw(0, 0, object, cable);
  if (dragged) {
    const bool several = (was_selected || ui.extend_modifier) &&
                         ForEachCable(nullptr, 0, 0, kCableCountSelected) >= 2;
    DragCable(object, cable, view, ui.option_modifier, several);
  }
}

void DragCable(CInstCommon* object, std::uint8_t* cable, void* /*view*/, bool menu, bool several) {
  if (object == nullptr || cable == nullptr) return;
  EnvironmentState& env = Env();
  EnvInteraction& ui = env.Interaction;
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  const std::int32_t ref = GetEnvObjectRef(object);
  const std::int32_t outlet = CableOutletIndex(object, cable);
  auto deselect_all_objects = [&] {
    for (std::int32_t i = 1; i < song->SlotCount(kTable); ++i) {
      CInstCommon* o = song->GetEnvObject(4 * i);
      if (o != nullptr && o != song->GetEnvObject(0) && o->State() > 0)
        o->SetS8(env_offset::kState, 0);
    }
  };
  if (!several) deselect_all_objects();
  const std::int32_t old_destination = CableDestination(cable);
  if (old_destination != 0 && !several) ForEachCable(cable, 0, 0, kCableSelectOnly);
  cable[2] |= kCableDragged;

  if (menu) {
    if (ui.show_object_menu) ui.show_object_menu(object, cable);
    return;
  }
  bool exists = true;
  EnvWindowView* w = env.CurrentWindow;
  if (w != nullptr && w->tool == 3) {
    DeleteCable(object, cable);
    exists = HasFixedOutlets(object);
    if (ui.redraw_object) ui.redraw_object(song->GetEnvObject(ref));
  } else {
    const std::int32_t target = ui.drag_cable ? ui.drag_cable(object, cable) : -1;
    object = song->GetEnvObject(ref);
    cable = object->Cable(outlet);
    if (target < 0 || target == ref) {
      if (target == ref || CableDestination(cable) == 0) {
        DeleteCable(object, cable);
        exists = HasFixedOutlets(object);
        if (ui.redraw_object) ui.redraw_object(song->GetEnvObject(ref));
      }
    } else {
      SetCableDestination(cable, target);
      if (several && Ask(kConnectAllQuestion) == 2) ForEachCable(cable, 0, 0, kCableReconnect);
    }
    if (exists) {
      object = song->GetEnvObject(ref);
      cable = object->Cable(outlet);
      if (cable != nullptr) {
        cable[2] = static_cast<std::uint8_t>(cable[2] & ~kCableDragged);
        SetSelected(cable, true);
      }
    }
  }
  if (old_destination > 0) {
    CInstCommon* old = song->GetEnvObject(old_destination);
    if (old != nullptr && old->State() > 0) old->SetS8(env_offset::kState, 0);
    if (ui.redraw_window) ui.redraw_window();
    if (!several) song->GetEnvObject(ref)->SetS8(env_offset::kState, 1);
  }
  if (ui.refresh_inspector) ui.refresh_inspector();
}

void ConnectCableFromMenu(std::int32_t choice, bool cancelled, CInstCommon* object,
                          std::uint8_t* cable) {
  EnvInteraction& ui = Env().Interaction;
  const std::int32_t ref = GetEnvObjectRef(object);
  if (ref > 0 && cable != nullptr) {
    SetCableDestination(cable, choice);
    if (!cancelled && choice > 0 && choice != ref) {
      SetSelected(cable, true);
      cable[2] = static_cast<std::uint8_t>(cable[2] & ~kCableDragged);
    } else {
      DeleteCable(object, cable);
      if (ui.redraw_object) ui.redraw_object(object);
    }
  }
  if (ui.refresh_inspector) ui.refresh_inspector();
  if (ui.redraw_window) ui.redraw_window();
}

std::int32_t FollowCable(std::int32_t mode) {
  EnvironmentState& env = Env();
  EnvInteraction& ui = env.Interaction;
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  ForEachCable(nullptr, 0, 0, kCableFindSelected);
  CInstCommon* object = env.FoundObject;
  std::uint8_t* cable = env.FoundCable;
  CInstCommon* show = nullptr;
  auto beep = [&] {
    if (ui.beep) ui.beep();
  };
  if (mode == 0) {
    if (object != nullptr && cable != nullptr) {
      const std::int32_t d = CableDestination(cable);
      if (d > 0) show = song->GetEnvObject(d);
    }
  } else {
    if (object == nullptr) {
      for (std::int32_t i = 1; i < song->SlotCount(kTable) && object == nullptr; ++i) {
        CInstCommon* o = song->GetEnvObject(4 * i);
        if (o != nullptr && o != song->GetEnvObject(0) && o->State() > 0) object = o;
      }
    }
    if (object != nullptr && object->State() > 0) {
      ForEachCable(nullptr, 0, 0, kCableSelectOnly);
      ForEachCable(object, 0, 0, kCableSelectTo);
      // The last object with a cable to it.
      for (std::int32_t i = 1; i < song->SlotCount(kTable); ++i) {
        CInstCommon* o = song->GetEnvObject(4 * i);
        if (o == nullptr || o == song->GetEnvObject(0)) continue;
        for (std::int32_t k = 0; k < o->CableCount(); ++k) {
          const std::int32_t d = CableDestination(o->Cable(k));
          if (d > 0 && song->GetEnvObject(d) == object) show = o;
        }
      }
    } else if (object != nullptr) {
      show = object;
    }
  }
  if (show == nullptr || GetEnvObjectRef(show) <= 0) {
    beep();
    return 0;
  }
  env.CableDrawOptions = mode == 0 ? 1 : 0;
  if (ui.show_object) ui.show_object(show);
  env.CableDrawOptions = 3;
  if (cable != nullptr && env.FoundCable == cable) {
    SetSelected(cable, false);
    Draw(0, 0, object, cable);
  }
  if (mode == 1) ForEachCable(nullptr, 0, 0, kCableDrawSelected);
  return 0;
}

void RememberPortCheck(std::int32_t reference, std::uint8_t old_port) {
  EnvironmentState& env = Env();
  env.PortCheckObject = reference;
  env.PortCheckSavedPort = old_port;
}

void CheckCableAndPort() {
  EnvironmentState& env = Env();
  const std::int32_t ref = env.PortCheckObject;
  const std::uint8_t old_port = env.PortCheckSavedPort;
  env.PortCheckObject = -1;
  CSong* song = CurrentSong();
  if (song == nullptr || ref <= 0 || GetObjectSlotState(ref) != 0) return;
  CInstCommon* o = song->GetEnvObject(ref);
  const std::uint8_t port = o->U8(env_data::kPort);
  if ((port & kPortSendBits) == 0 || (old_port & kPortSendBits) != 0 || o->CableCount() < 1) return;
  switch (Ask(kDeletePreviousCableQuestion)) {
    case 1:
      o->SetU8(env_data::kPort, port % 64);
      PostWindowCmdRecord(269);
      break;
    case 3:
      DeleteCable(o, o->Cable(0));
      PostUMessageTo(518, 0, -4);
      break;
    default:
      break;
  }
}

// --- geometry ---

namespace {

std::int32_t Half(std::int32_t v) {
  return v / 2;
}
std::int32_t Clamp2(std::int32_t v) {
  return std::clamp(Half(v), -2, 2);
}

}  // namespace

std::int32_t ComputeCablePoints(CablePoint* p, std::int32_t x, std::int32_t y, CInstCommon* source,
                                const std::int16_t* frame, std::int32_t k) {
  const std::int32_t h = k <= 10 ? 3 * k + 4 : 34;
  const std::int32_t sl = source->S16(env_offset::kFrameLeft) + x;
  const std::int32_t st = source->S16(env_offset::kFrameTop) + y;
  const std::int32_t sw = source->S16(env_offset::kFrameWidth);
  CablePoint s{x, y};
  if (ShownInWindowLayer(source)) s = {sl + sw, st + 3 + 6 * k};
  CablePoint e;
  if (frame != nullptr) {
    e = {frame[0] + x - h - 3, frame[1] + y + 10};
  } else {
    e = {sl + sw + 3, st - 5};
  }
  const CablePoint in{e.x + h, e.y};
  if (s.x < e.x - 2 && e.y > s.y - 6 * k - 3 && e.x <= s.x + h + 60) {
    const std::int32_t a = Clamp2(e.y - s.y);
    const std::int32_t b = std::abs(a);
    p[0] = s;
    p[1] = {e.x - b, s.y};
    p[2] = {e.x, s.y + a};
    p[3] = {e.x, e.y - a};
    p[4] = {e.x + b, e.y};
    p[5] = in;
    return 6;
  }
  const std::int32_t u = Clamp2(6 * k + (e.y - s.y) + 9);
  const std::int32_t b = std::abs(u);
  const std::int32_t r = s.y - 6 * k - 9;
  p[0] = s;
  p[1] = {s.x + 3, s.y};
  p[2] = {s.x + 5, s.y - 2};
  p[3] = {s.x + 5, s.y - 6 * k - 7};
  if (s.x < e.x - 2) {
    if (e.x > s.x + 6) {
      p[4] = {s.x + 5 + b, r};
      p[5] = {e.x - b, r};
      p[6] = {e.x, r + u};
    } else {
      p[4] = {s.x + 5, r};
      p[5] = {e.x, r};
      p[6] = {e.x, r};
    }
  } else {
    p[4] = {s.x + 3, r};
    p[5] = {e.x + b, r};
    p[6] = {e.x, r + u};
  }
  p[7] = {e.x, e.y - u};
  p[8] = {e.x + b, e.y};
  p[9] = in;
  return 10;
}

std::int32_t HitCableSegments(std::int32_t count, const CablePoint* p, std::int32_t tolerance) {
  EnvironmentState& env = Env();
  const std::int32_t mx = env.Interaction.mouse_x;
  const std::int32_t my = env.Interaction.mouse_y;
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    const std::int32_t left = std::min(p[i].x, p[i + 1].x);
    const std::int32_t right = std::max(p[i].x, p[i + 1].x);
    const std::int32_t top = std::min(p[i].y, p[i + 1].y);
    const std::int32_t bottom = std::max(p[i].y, p[i + 1].y);
    if (left - tolerance < mx && mx <= right + tolerance && top - tolerance < my &&
        my <= bottom + tolerance) {
      std::int32_t distance = 2;
      if (p[i].x == p[i + 1].x) {
        distance = mx - p[i].x;
      } else if (p[i].y == p[i + 1].y) {
        distance = my - p[i].y;
      }
      env.HitDistance = static_cast<std::int16_t>(std::abs(distance));
      if (i == 0) return 1;
      return i + 2 == count ? 3 : 2;
    }
  }
  return 0;
}

void DrawCable(std::int32_t x, std::int32_t y, CInstCommon* source, std::uint8_t* cable) {
  if (source == nullptr || cable == nullptr) return;
  EnvironmentState& env = Env();
  std::int32_t d = CableDestination(cable);
  if ((d & 3) != 0) {
    ClearCableDestination(cable);
    d = 0;
  }
  if (!env.Interaction.stroke_cable) return;
  CablePoint points[10];
  std::int16_t frame[4];
  const std::int32_t n = ComputeCablePoints(points, x, y, source, GetCableTargetFrameCopy(d, frame),
                                            CableOutletIndex(source, cable));
  EnvWindowView* w = env.CurrentWindow;
  const bool plain =
      env.Interaction.monochrome || (w != nullptr && (w->second_view_options & 0x40) != 0);
  const int colour = plain ? -1 : (source->U8(env_offset::kColour) & 127);
  const bool selected = Selected(cable) && (cable[2] & kCableDragged) == 0;
  const int width = selected && env.Interaction.monochrome ? 3 : 2;
  std::int32_t xy[20];
  for (std::int32_t i = 0; i < n; ++i) {
    xy[2 * i] = points[i].x;
    xy[2 * i + 1] = points[i].y;
  }
  env.Interaction.stroke_cable(xy, n, colour, width);
}

void DrawObjectCables(CInstCommon* object, std::int32_t x, std::int32_t y, std::int32_t mode) {
  if (object == nullptr) return;
  const std::int32_t cables = object->CableCount();
  for (std::int32_t k = 0; k < cables; ++k) {
    std::uint8_t* cable = object->Cable(k);
    if (mode < 0) {
      DrawCable(x, y, object, cable);
    } else if ((mode == 0) != Selected(cable)) {
      SetSelected(cable, mode == 0);
      DrawCable(x, y, object, cable);
    }
  }
}

}  // namespace pdx
