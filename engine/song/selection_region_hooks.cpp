// The flat forms of the services that the selection, region and range
// deletion code asks of subsystems built later. Each forwards to its hook
// in the engine state or does the neutral thing.
#include <fmt/format.h>

#include <cstring>

#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "song/event_selection.h"
#include "song/song.h"
#include "song/track_list.h"

namespace pdx {

namespace {

// Floor division, so positions before the song start count backwards.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Writes at most kFormatBufferSize - 1 characters and the terminator.
void WriteText(char* buffer, const std::string& text) {
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kFormatBufferSize - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

bool GetCurrentEditorWindow(EditorWindowInfo* out) {
  const auto& hook = Engine().Hooks.GetCurrentEditorWindow;
  return hook ? hook(out) : false;
}

void FlushSongChangeAccumulator(CSong* song) {
  if (const auto& hook = Engine().Hooks.FlushSongChangeAccumulator) hook(song);
}

std::int32_t LaunchGroupTest(std::int32_t mask, const CEv* launch) {
  const auto& hook = Engine().Hooks.LaunchGroupTest;
  return hook ? hook(mask, launch) : 0;
}

std::int64_t GetLaunchDisplayStart(const CEv* launch) {
  if (const auto& hook = Engine().Hooks.GetLaunchDisplayStart) return hook(launch);
  return launch->GetSongRelClock();
}

std::int64_t PositionAfterSampleTime(std::int64_t position, std::int64_t samples,
                                     std::int32_t rate) {
  if (const auto& hook = Engine().Hooks.PositionAfterSampleTime) {
    return hook(position, samples, rate);
  }
  if (rate <= 0) return 0;
  // 120 beats a minute: 1920 ticks a second; the sub-tick fraction in
  // bits 16-31 of the clock.
  const auto fraction_ticks = static_cast<__int128>(samples) * 1920 * 65536 / rate;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(fraction_ticks) << 16);
}

std::int32_t SongSampleRate(CSong* song) {
  const auto& hook = Engine().Hooks.SongSampleRate;
  return hook ? hook(song) : 44100;
}

std::int32_t RefreshWindowSelection() {
  const auto& hook = Engine().Hooks.RefreshWindowSelection;
  return hook ? hook() : 0;
}

std::int32_t GetRegionKey(const CEv* third_part, CSong* song) {
  const auto& hook = Engine().Hooks.GetRegionKey;
  return hook ? hook(third_part, song) : 12;
}

void* LookupAudioObject(std::int32_t ref) {
  const auto& hook = Engine().Hooks.LookupAudioObject;
  return hook ? hook(ref) : nullptr;
}

std::int32_t NewMarkerText(std::int32_t ref, const char* name) {
  const auto& hook = Engine().Hooks.NewMarkerText;
  return hook ? hook(ref, name) : -1;
}

void SetMarkerTextBytes(std::int32_t ref, const void* data, std::int32_t length) {
  if (const auto& hook = Engine().Hooks.SetMarkerTextBytes) hook(ref, data, length);
}

std::int32_t UnshareTrackObject(std::int32_t ref) {
  const auto& hook = Engine().Hooks.UnshareTrackObject;
  return hook ? hook(ref) : ref;
}

std::int32_t InsertTrack(std::int32_t folder, std::int32_t track) {
  if (const auto& hook = Engine().Hooks.InsertTrack) return hook(folder, track);
  return InsertTrackRecord(folder, track, 0);
}

void PrepareFolder(std::int32_t seq_ref, std::int32_t mode) {
  if (const auto& hook = Engine().Hooks.PrepareFolder) hook(seq_ref, mode);
}

void FormatEventPosition(char* buffer, const CEv* event, std::int32_t length_high,
                         std::uint32_t length_low) {
  if (const auto& hook = Engine().Hooks.FormatEventPosition) {
    hook(buffer, event, length_high, length_low);
    return;
  }
  // Bars, beats, sixteenths and ticks of 4/4 counted from the song start.
  const CSong* song = CurrentSong();
  const std::int64_t start = song != nullptr ? song->SongStart() : kSongStartClock;
  const std::int64_t t =
      ClockHigh(event->GetPosition()) - static_cast<std::int64_t>(ClockHigh(start));
  const std::int64_t bar = FloorDiv(t, 3840);
  const std::int64_t in_bar = t - bar * 3840;
  WriteText(buffer, fmt::format("{} {} {} {}", bar + 1, in_bar / 960 + 1, in_bar % 960 / 240 + 1,
                                in_bar % 240 + 1));
}

void FormatLength(char* buffer, std::int32_t ticks, std::uint32_t fraction) {
  if (const auto& hook = Engine().Hooks.FormatLength) {
    hook(buffer, ticks, fraction);
    return;
  }
  const std::int64_t t = ticks;
  const char* sign = t < 0 ? "-" : "";
  const std::int64_t a = t < 0 ? -t : t;
  WriteText(buffer,
            fmt::format("{}{} {} {} {}", sign, a / 3840, a % 3840 / 960, a % 960 / 240, a % 240));
}

}  // namespace pdx
