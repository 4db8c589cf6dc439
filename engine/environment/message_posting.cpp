#include "environment/message_posting.h"

#include <cstring>

#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "song/song.h"

namespace pdx {

namespace {

constexpr std::uint32_t kCode258 = 258;
constexpr std::uint32_t kCode259 = 259;
constexpr std::uint32_t kCode280 = 280;
constexpr std::uint32_t kCode513 = 513;

// The record appended for a message: all eight words and the sub-code set
// before it is mirrored, so the notification carries the whole record.
UMESSAGE* AppendRecord(std::uint32_t code, UMsgWord target, UMsgWord song, std::int32_t value,
                       std::int16_t sub_code, UMsgWord f1, UMsgWord f2, UMsgWord f3) {
  UMESSAGE* m = AppendUMessage(code, kPostedRecordSize, target, song);
  m->SetWord(kUMsgValue, value);
  m->SetWord(kUMsgFurther1, f1);
  m->SetWord(kUMsgFurther2, f2);
  m->SetWord(kUMsgFurther3, f3);
  m->zero = static_cast<std::uint16_t>(sub_code);
  MirrorUMessage(*m);
  return m;
}

bool SameMessage(const UMESSAGE& m, std::uint32_t code, UMsgWord target, std::int32_t value,
                 std::int16_t sub_code, UMsgWord f1, UMsgWord f2, UMsgWord f3) {
  return m.size == kPostedRecordSize && m.code == code && m.Word(kUMsgTarget) == target.value &&
         UMsgSubCode(m) == sub_code && m.Int(kUMsgValue) == value &&
         m.Word(kUMsgFurther1) == f1.value && m.Word(kUMsgFurther2) == f2.value &&
         m.Word(kUMsgFurther3) == f3.value;
}

// The current window as messages see it (null when there is none).
const EnvWindowView* CurrentMessageWindow() {
  return Env().CurrentWindow;
}

UMsgWord WindowTarget(const EnvWindowView* w) {
  return w != nullptr ? UMsgWord(w->record) : UMsgWord(nullptr);
}

}  // namespace

UMESSAGE* PostUMessage(std::uint32_t code, UMsgWord target, std::int32_t value,
                       std::int16_t sub_code, UMsgWord further1, UMsgWord further2,
                       UMsgWord further3) {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  EnvironmentState& env = Env();
  UMessageQueueState& q = UMessageQueue();

  // A pending equal message stands for this one.
  if (q.UMsgUsed > 0) {
    UMESSAGE* found = nullptr;
    ForEachUMessage(*q.UMsgWriteBuffer, [&](const UMESSAGE& m) {
      if (found == nullptr &&
          SameMessage(m, code, target, value, sub_code, further1, further2, further3))
        found = const_cast<UMESSAGE*>(&m);
    });
    if (found != nullptr) return found;
  }

  if (code == kCode280) {
    env.Last280Value = value;
    env.Last280Further = further1.value;
  } else if (code == kCode258 && further1.value != 0 && further2.value != 0) {
    // A range given as two positions: the further values change places.
    std::int64_t range[2];
    std::memcpy(range, reinterpret_cast<const void*>(further1.value), sizeof range);
    if ((range[0] >> 32) >= 0 && (range[1] >> 32) >= 0) std::swap(further1, further2);
  }

  const bool tracking = q.TrackingMode != 0;
  if ((code & kUMsgPreliminary) == 0 && (!tracking || (code & kUMsgSongDataA) == 0)) {
    return AppendRecord(code, target, song, value, sub_code, further1, further2, further3);
  }

  // A preliminary message while the mouse is tracked.
  code |= kUMsgPreliminary;
  const EnvironmentState::DeferredMessage& slot = env.DeferredSlot;
  if (slot.used && slot.code == code && slot.target == target.value && slot.value == value &&
      slot.further[0] == further1.value && slot.further[1] == further2.value &&
      slot.further[2] == further3.value) {
    return AppendRecord(code, target, song, value, sub_code, further1, further2, further3);
  }
  FlushDeferredUMessage();
  CSong* current = CurrentSong();
  UMESSAGE* m = AppendRecord(code, target, current, value, sub_code, further1, further2, further3);
  EnvironmentState::DeferredMessage& d = env.DeferredSlot;
  d.used = true;
  d.code = m->code;
  d.sub_code = UMsgSubCode(*m);
  d.target = m->Word(kUMsgTarget);
  d.song = m->Word(kUMsgSong);
  d.value = m->Int(kUMsgValue);
  d.further[0] = m->Word(kUMsgFurther1);
  d.further[1] = m->Word(kUMsgFurther2);
  d.further[2] = m->Word(kUMsgFurther3);
  return m;
}

void FlushDeferredUMessage() {
  EnvironmentState::DeferredMessage& d = Env().DeferredSlot;
  if (!d.used) return;
  const std::uint32_t code = (d.code & ~kUMsgPreliminary) | kUMsgFinal;
  AppendRecord(code, UMsgWord(reinterpret_cast<void*>(d.target)),
               UMsgWord(reinterpret_cast<void*>(d.song)), d.value, d.sub_code,
               UMsgWord(reinterpret_cast<void*>(d.further[0])),
               UMsgWord(reinterpret_cast<void*>(d.further[1])),
               UMsgWord(reinterpret_cast<void*>(d.further[2])));
  d = EnvironmentState::DeferredMessage{};
}

UMESSAGE* PostUMessageWithSubCode(std::uint32_t code, UMsgWord target, std::int32_t value,
                                  std::int16_t sub_code, UMsgWord further1, UMsgWord further2) {
  return PostUMessage(code, target, value, sub_code, further1, further2, 0);
}

UMESSAGE* PostUMessageTo(std::uint32_t code, UMsgWord target, std::int32_t value) {
  return PostUMessage(code, target, value, 0, 0, 0, 0);
}

UMESSAGE* PostUMessageTo1(std::uint32_t code, UMsgWord target, std::int32_t value,
                          UMsgWord further1) {
  return PostUMessage(code, target, value, 0, further1, 0, 0);
}

UMESSAGE* PostUMessageTo2(std::uint32_t code, UMsgWord target, std::int32_t value,
                          UMsgWord further1, UMsgWord further2) {
  return PostUMessage(code, target, value, 0, further1, further2, 0);
}

UMESSAGE* PostWindowValueMessage(std::uint32_t code, std::int32_t value) {
  const UMsgWord further1 = code == kCode259 ? UMsgWord(-1) : UMsgWord(0);
  return PostUMessage(code, WindowTarget(CurrentMessageWindow()), value, 0, further1, 0, 0);
}

UMESSAGE* PostWindowUMessage1(std::uint32_t code, std::int32_t value, UMsgWord further1) {
  return PostUMessage(code, WindowTarget(CurrentMessageWindow()), value, 0, further1, 0, 0);
}

UMESSAGE* PostWindowUMessage2(std::uint32_t code, std::int32_t value, UMsgWord further1,
                              UMsgWord further2) {
  return PostUMessage(code, WindowTarget(CurrentMessageWindow()), value, 0, further1, further2, 0);
}

UMESSAGE* PostWindowUMessageNone(std::uint32_t code) {
  return PostUMessage(code, WindowTarget(CurrentMessageWindow()), kUMsgNoSequence, 0, 0, 0, 0);
}

UMESSAGE* PostWindowCmdRecord(std::uint32_t code) {
  return PostWindowCmd2(code, 0, 0);
}

UMESSAGE* PostWindowCmd1(std::uint32_t code, UMsgWord further1) {
  return PostWindowCmd2(code, further1, 0);
}

UMESSAGE* PostWindowCmd2(std::uint32_t code, UMsgWord further1, UMsgWord further2) {
  const EnvWindowView* w = CurrentMessageWindow();
  if (w == nullptr) return PostUMessage(code, 0, kUMsgNoSequence, 0, further1, further2, 0);
  const std::uint32_t base = code & ~(kUMsgPreliminary | kUMsgFinal);
  std::int32_t value;
  if ((base >= 266 && base <= 269) || base == 517 || base == 518) {
    value = w->kind == kEnvironmentWindowKind ? w->layer : 0;
  } else {
    value = w->displayed_sequence;
  }
  if (w->shows_folder && (w->kind == 28738 || w->kind == 28739 || w->kind == 28744))
    value = kUMsgNoSequence;
  return PostUMessage(code, WindowTarget(w), value, 0, further1, further2, 0);
}

void SetPendingObjectEdit(std::int32_t reference, std::int16_t kind) {
  EnvironmentState& env = Env();
  env.PendingObjectRef = reference;
  env.PendingObjectKind = kind;
}

void CommitPendingObjectEdit(std::int32_t notify) {
  EnvironmentState& env = Env();
  const std::int32_t ref = env.PendingObjectRef;
  if (ref < 0) return;
  std::int32_t table;
  switch (env.PendingObjectKind) {
    case 2:
      table = kTableMarkers;
      break;
    case 3:
      table = kTableEnvObjects;
      break;
    case 4:
      table = kTableSignatures;
      break;
    default:
      table = kTableSequences;
      break;
  }
  CSong* song = CurrentSong();
  std::uint8_t* block = song != nullptr ? song->GetEntryRaw(table, ref) : nullptr;
  if (table == kTableEnvObjects &&
      (block == nullptr ||
       (reinterpret_cast<CInstCommon*>(block)->Flags() & kEnvFlagDefinitionList) == 0))
    return;
  env.PendingObjectRef = -1;
  env.ObjectDisplayChanged = true;
  if (block != nullptr && env.SortObjectEvents)
    env.SortStateWord = env.SortObjectEvents(block, env.SortStateWord);
  if (!env.LoopUpdateSuppressed && env.PendingObjectKind == 0) UpdateLoopedRegions(ref, 0);
  env.PendingObjectKind = 0;
  if (env.EditNotification && notify != 0) PostWindowUMessage1(kCode513, ref, 0);
}

void InstallMessagePostingHooks() {
  EngineHooks& hooks = Engine().Hooks;
  hooks.PostWindowCmd = [](std::int32_t code) -> std::int32_t {
    return PostWindowCmdRecord(static_cast<std::uint32_t>(code)) != nullptr ? 1 : 0;
  };
  hooks.PostWindowUMessage = [](std::int32_t code, std::int32_t value) {
    PostWindowValueMessage(static_cast<std::uint32_t>(code), value);
  };
}

}  // namespace pdx
