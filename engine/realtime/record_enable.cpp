#include "realtime/record_enable.h"

#include "base/alerts.h"
#include "environment/driver_records.h"
#include "realtime/channel_control.h"
#include "realtime/driver_control.h"

namespace pdx {

namespace {

// The kind index of an input from an Input channel.
constexpr std::int32_t kInputKindIndex = kChannelInput & 7;

bool Enabled(const EngineChannel* c) {
  return c->Large()->record_enable > 0;
}

// A mono channel used as stereo records two inputs from its own on.
bool RecordsStereoPair(const EngineChannel* c) {
  return c->Large()->stereo_mode == 1;
}

// Whether two channels record the same input: the same source, or an Input
// that one of them takes as the right half of the stereo pair it records.
bool SameInput(const EngineChannel* a, const EngineChannel* b) {
  if (a->input_kind_index != b->input_kind_index) return false;
  if (a->input == b->input) return true;
  if (a->input_kind_index != kInputKindIndex) return false;
  return (RecordsStereoPair(a) && a->input + 1 == b->input) ||
         (RecordsStereoPair(b) && b->input + 1 == a->input);
}

// Switches off the other enabled Audio channels of the driver that record
// the channel's input, each with its stereo partner (the two channels being
// switched stay as they are).
std::int32_t FreeTheInput(AudioDriverTypeInfo* rec, EngineChannel* channel, EngineChannel* keep) {
  std::int32_t changed = 0;
  ForEachChannelOfKind(rec, kChannelAudio, [&](EngineChannel* other) {
    if (other == channel || other == keep || !Enabled(other) || !SameInput(other, channel)) return;
    changed += DisableRecordChannel(other);
    if (other->pair_link >= 0) {
      EngineChannel* partner = GetDriverChannelOfRec(rec, kChannelAudio, other->pair_link);
      if (partner != nullptr && partner != channel && partner != keep)
        changed += DisableRecordChannel(partner);
    }
  });
  return changed;
}

}  // namespace

std::int32_t SetRecordEnable(AudioDriverTypeInfo* rec, EngineChannel* channel,
                             EngineChannel* second, std::int32_t enable, std::int32_t all,
                             std::int32_t show_alert) {
  std::int32_t changed = 0;
  bool stop = false;
  if (all != 0) {
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      ForEachChannelOfKind(r, kChannelAudio,
                           [&](EngineChannel* c) { changed += DisableRecordChannel(c); });
    });
    stop = enable == 0;
  }
  for (EngineChannel* c : {channel, second}) {
    if (stop) break;
    if (c == nullptr || c->kind != kChannelAudio) continue;
    if (enable == 0) {
      changed += DisableRecordChannel(c);
      continue;
    }
    if (Enabled(c)) continue;
    if (c->input < 0) {
      if (show_alert != 0) DoAlert(1, kNoInputSourceAlert);
      break;
    }
    changed += FreeTheInput(rec != nullptr ? rec : c->owner, c, c == channel ? second : channel);
    changed += EnableRecordChannel(c);
  }
  if (changed != 0) {
    ActiveSongAudioSettings().record_drivers = GetRecordingDrivers();
    UpdateDriverMonitoring(-1);
  }
  return changed;
}

}  // namespace pdx
