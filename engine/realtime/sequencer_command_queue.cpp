#include "realtime/sequencer_command_queue.h"

#include <algorithm>

#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "realtime/environment_processing.h"
#include "realtime/event_dispatch.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_clock.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_state.h"
#include "realtime/sequencer_task.h"
#include "song/event.h"
#include "song/song.h"

namespace pdx {

namespace {

// Pass modes of the sequencer (the playback scheduler's words).
constexpr std::uint8_t kPassChase = 1;
constexpr std::uint8_t kPassScan = 2;
constexpr std::uint8_t kPassCommand = 5;

void Flush(const SequencerEngineState& s, std::int32_t mode) {
  if (s.Neighbours.FlushPending != nullptr) s.Neighbours.FlushPending(mode);
}

void RunSecondTimedQueue(const SequencerEngineState& s) {
  if (s.Neighbours.RunTimedQueue != nullptr) s.Neighbours.RunTimedQueue(1, base::MicrosecondsNow());
}

void StartPlayback(SequencerEngineState& s, CSong* song) {
  if (s.Neighbours.StartPlayback != nullptr) {
    s.Neighbours.StartPlayback(song);
  } else {
    s.SongWords.play_state.store(1);
  }
}

// The events of a list up to its end marker, extension parts skipped.
template <typename F>
void ForEachListEvent(CEv* list, F&& f) {
  if (list == nullptr) return;
  for (CEv* e = list; !e->IsEnd(); ++e) {
    if (!e->IsExt()) f(e);
  }
}

// Command 1: the first 24 bytes of the record, as four entries of a 32-bit
// and a 16-bit word, become the event output's override block.
void SetOutputOverride(SequencerEngineState& s, const SequencerCommandRecord& record) {
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* p = record.head.data() + 6 * i;
    s.OverrideWords[static_cast<std::size_t>(i)] = base::LoadBES32(p);
    s.OverrideShorts[static_cast<std::size_t>(i)] = base::LoadBES16(p + 4);
  }
  s.OverrideCounter = 0;
  Flush(s, 1);
}

// Commands 13: every object whose channel-strip configuration record has
// the kind 67 gets every event of the list.
void DispatchToConfigObjects(CSong* song, CEv* list) {
  const auto& config_of = Engine().Hooks.GetAudioObjectConfigRecordOf;
  if (song == nullptr || list == nullptr || !config_of) return;
  const std::int32_t count = song->SlotCount(kTableEnvObjects);
  const std::uint8_t* first = song->GetEntryRaw(kTableEnvObjects, 0);
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t* block = song->GetEntryRaw(kTableEnvObjects, 4 * i);
    if (block == nullptr || (i > 0 && block == first)) continue;
    const std::uint8_t* record = config_of(block);
    if (record == nullptr || base::LoadBE16(record + 4) != kChannelStripConfigKind) continue;
    auto* object = reinterpret_cast<CInstCommon*>(block);
    ForEachListEvent(list, [&](CEv* e) {
      Env().DispatchBudget = kDispatchBudgetPerEvent;
      DispatchEventToObject(e, object);
    });
  }
}

// Commands 18 and 19: an event played on a track.
void PlayOnTrack(SequencerEngineState& s, CSong* song, const SequencerCommandRecord& record) {
  CEv* event = record.Pointer<CEv>(1);
  if (song == nullptr || event == nullptr) return;
  const std::int32_t word = record.Arg32(4);
  const std::int32_t track = word & 0x7FFFFF;
  const auto port = static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> 24);
  std::uint8_t* parameters = record.Pointer<std::uint8_t>(3);
  const bool defaults = parameters == nullptr;
  if (defaults) parameters = s.DefaultRegionParameters.data();
  const std::int32_t alternative = record.Arg32(8);
  base::StoreBE32(parameters, static_cast<std::uint32_t>(track));
  const SequencerNeighbours& n = s.Neighbours;
  s.PassMode = kPassCommand;
  s.CurrentTrack = track;
  BeginOutputBurst();
  const bool no_input_object = song->GetEnvObject(kEnvRefSequencerInput) == song->GetEnvObject(0);
  if (track == kEnvRefSequencerInput && no_input_object) {
    SequencerInputProcessEvent(event, nullptr);
  } else {
    CInstCommon* target = song->GetEnvObject(track);
    if (target != nullptr && target->Type() == kEnvMacro && alternative != -1 &&
        n.MacroAccepts != nullptr && !n.MacroAccepts(target, alternative))
      target = song->GetEnvObject(word);
    s.CurrentPlayPosition = ClockAdd(SongPosition(song), s.Clock.input_offset);
    Env().DispatchBudget = kDispatchBudgetPerEvent;
    if (record.code == kCommandPlayOnTrack && defaults) {
      const std::uint16_t saved = s.PortBeingProcessed;
      s.PortBeingProcessed = port;
      if (n.PlayStepInputEvent != nullptr) {
        n.PlayStepInputEvent(event, target, s.CurrentPlayPosition);
      } else {
        DispatchEventToObject(event, target);
      }
      s.PortBeingProcessed = saved;
    } else if (n.PlayEvent != nullptr) {
      n.PlayEvent(event, target, parameters);
    } else {
      DispatchEventToObject(event, target);
    }
  }
  s.PassMode = 0;
  EndOutputBurst();
}

// The controller ramp of command 20: events of the same controller that
// start within a quarter of the ramp's length are merged into it.
void ControllerRampCommand(SequencerEngineState& s, CSong* song,
                           const SequencerCommandRecord& record) {
  auto* ramp = record.Pointer<ControllerRampRecord>(1);
  const std::int32_t value = record.Arg32(4);
  const std::int32_t start_value = record.Arg32(6);
  const std::int64_t length =
      TicksToClock(MulDiv(s.SongWords.ramp_time.load(), s.SongWords.tempo.load(), 625000));
  if (song == nullptr || ramp == nullptr || ramp->event == nullptr || length <= 0) return;
  const std::int64_t position = SongPosition(song);
  const std::int64_t reach = ClockAdd(position, length / 4);
  const std::uint8_t status = ramp->event->GetStatus();
  const std::uint8_t number = ramp->event->GetData1();
  std::int32_t end_value = ramp->event->GetData2();
  CEv* e = ramp->event;
  for (int step = 0; step < kRampSearchSteps; ++step) {
    ++e;
    while (e->IsExt() && !e->IsEnd()) ++e;
    if (e->IsEnd()) break;
    if (e->GetStatus() != status || e->GetData1() != number) continue;
    if (e->GetPureClock() > reach) break;
    end_value = e->GetData2();
    ramp->event = e;
    ramp->copy[0] = *e;
    if (s.Neighbours.EraseEvent != nullptr) s.Neighbours.EraseEvent(e);
  }
  ScheduleControllerRamp(&ramp->copy[0], value, position, ClockAdd(position, length), start_value,
                         end_value);
}

// Command 22: locate with chase while the transport is stopped.
void LocateWithChase(SequencerEngineState& s, CSong* song, const SequencerCommandRecord& record) {
  if (song == nullptr || SongTransportRunning(song)) return;
  const SequencerNeighbours& n = s.Neighbours;
  std::int64_t target = ClockAdd(record.args[0], record.args[1]);
  Flush(s, 2);
  RunSecondTimedQueue(s);
  if (target > MakeClock(kLocateLimitTicks, 0)) target = MakeClock(kLocateLimitTicks, 0);
  Env().DispatchBudget = kDispatchBudgetPerEvent;
  s.CurrentPlayPosition = target;
  if (n.SetUpSequenceCursors != nullptr) n.SetUpSequenceCursors(target);
  s.PassMode = kPassChase;
  if (n.ChaseEvents != nullptr) n.ChaseEvents(ClockSub(target, MakeClock(kChaseLeadTicks, 0)));
  s.PassMode = kPassScan;
  if (n.MarkOutputsSilent != nullptr) n.MarkOutputsSilent(true);
  for (int i = 0; i < kLocateItemSteps && n.RunDueItem != nullptr && n.RunDueItem(target); ++i) {
  }
  Flush(s, 0);
  RunSecondTimedQueue(s);
  s.PassMode = 0;
  if (n.MarkOutputsSilent != nullptr) n.MarkOutputsSilent(false);
  if (n.JumpTo != nullptr) {
    n.JumpTo(song, record.args[2]);
  } else {
    SequencerLocateNow(song, record.args[2]);
  }
}

// Command 24's delivery: the event on its track at the scheduled time.
void PlayScheduledOnTrack(CEv* event, std::int32_t track) {
  const SequencerNeighbours& n = Seq().Neighbours;
  if (n.PlayEventOnTrack != nullptr) n.PlayEventOnTrack(event, track);
}

RampEvent* FindRamp(SequencerEngineState& s, const CEv* event) {
  for (RampEvent& r : s.Ramps) {
    if (r.parts.data() == event) return &r;
  }
  return nullptr;
}

}  // namespace

void RunSequencerCommand(CSong* song, const SequencerCommandRecord& record) {
  SequencerEngineState& s = Seq();
  const SequencerNeighbours& n = s.Neighbours;
  switch (record.code) {
    case kCommandStopOutput:
      SetOutputOverride(s, record);
      break;
    case kCommandEngineOdds:
      if (n.CommandOdds != nullptr) n.CommandOdds(record.args[0]);
      break;
    case kCommandResetEngine:
      if (n.ResetSequencerEngine != nullptr) n.ResetSequencerEngine();
      break;
    case kCommandReleaseInput:
      BeginOutputBurst();
      if (n.ReleaseHeldInputNotes != nullptr) n.ReleaseHeldInputNotes();
      EndOutputBurst();
      break;
    case kCommandEngineRoutine:
      if (n.EngineStaticRoutine != nullptr) n.EngineStaticRoutine();
      break;
    case kCommandSendToOutput:
      s.PassMode = kPassCommand;
      BeginOutputBurst();
      if (CEv* event = record.Pointer<CEv>(1)) SendEventToDefaultOutput(event);
      s.PassMode = 0;
      EndOutputBurst();
      break;
    case kCommandDispatch: {
      EnvironmentState& env = Env();
      if (env.DispatchBudget < kCommandDispatchBudget) env.DispatchBudget = kCommandDispatchBudget;
      BeginOutputBurst();
      DispatchEventToObject(record.Pointer<CEv>(1), record.Pointer<CInstCommon>(2));
      EndOutputBurst();
      break;
    }
    case kCommandConfigObjects:
      DispatchToConfigObjects(song, record.Pointer<CEv>(1));
      break;
    case kCommandFullStart:
      s.FullStartRequest = true;
      break;
    case kCommandPlayOnTrack:
    case kCommandPlayOnTrackNow:
      PlayOnTrack(s, song, record);
      break;
    case kCommandControllerRamp:
      ControllerRampCommand(s, song, record);
      break;
    case kCommandPortOutput:
      BeginOutputBurst();
      ForEachListEvent(record.Pointer<CEv>(1), [&](CEv* e) {
        if (n.PortOutput != nullptr) n.PortOutput(e, record.Arg32(4));
      });
      EndOutputBurst();
      break;
    case kCommandLocateChase:
      LocateWithChase(s, song, record);
      break;
    case kCommandScanTo:
      if (n.ScanTo != nullptr) n.ScanTo(record.args[0], record.args[1], record.args[2]);
      break;
    case kCommandScheduleOnTrack:
      if (n.ScheduleEvent != nullptr)
        n.ScheduleEvent(record.Pointer<CEv>(1), kOneShotItemKind, record.args[1],
                        &PlayScheduledOnTrack, record.Arg32(6));
      break;
    case kCommandMappingReport:
      RunMappingValueReport();
      break;
    default:
      break;
  }
}

void SequencerRunCommands(CSong* song) {
  SequencerEngineState& s = Seq();
  if (s.SongWords.play_state.load() < 0) return;
  if (s.FlushRequest.exchange(false)) Flush(s, 2);
  if (s.CommandFill.load(std::memory_order_acquire) == 0 && !HasHeldSequencerCommands()) return;
  if (s.SongWords.play_state.load() == 0 && SongTransportRunning(song) &&
      (s.SongWords.start_flags.load() & 1) != 0)
    Flush(s, 2);
  TakeSequencerCommands(
      [song](const SequencerCommandRecord& record) { RunSequencerCommand(song, record); });
  if (s.FullStartRequest && s.SongWords.play_state.load() <= 0) {
    // A full start prepares, chases and times playback without changing
    // the play state.
    const std::uint32_t flags = s.SongWords.flags_word.load();
    const std::int8_t play_state = s.SongWords.play_state.load();
    const std::uint8_t start_flags = s.SongWords.start_flags.load();
    s.SongWords.flags_word.store(flags | 0x300);
    s.FullChase = true;
    StartPlayback(s, song);
    s.FullChase = false;
    s.SongWords.flags_word.store(flags);
    s.SongWords.play_state.store(play_state);
    s.SongWords.start_flags.store(start_flags);
  }
  s.FullStartRequest = false;
}

bool ScheduleControllerRamp(const CEv* ramp_event, std::int32_t value, std::int64_t start,
                            std::int64_t end, std::int32_t start_value, std::int32_t end_value) {
  if (start_value == end_value || ramp_event == nullptr) return false;
  SequencerEngineState& s = Seq();
  if (s.Neighbours.ScheduleEvent == nullptr) return false;
  RampEvent& r = s.Ramps[static_cast<std::size_t>(s.NextRamp)];
  s.NextRamp = (s.NextRamp + 1) % static_cast<std::int32_t>(s.Ramps.size());
  r.parts[0].Init(1);
  r.parts[0].SetPosition(start);
  r.parts[0].SetStatus(ramp_event->GetStatus());
  r.parts[0].bytes[11] = ramp_event->GetData1();
  r.parts[0].bytes[12] = static_cast<std::uint8_t>(std::clamp(start_value, 0, 127));
  r.parts[1].InitExtPart(Type_PrivateExtEv);
  r.parts[1].bytes[1] = static_cast<std::uint8_t>(std::clamp(start_value, 0, 127));
  r.parts[1].bytes[2] = static_cast<std::uint8_t>(std::clamp(end_value, 0, 127));
  base::StoreBES64(r.parts[1].bytes + 4, ClockSub(end, start));
  r.parts[2].InitEndMarker();
  r.start = start;
  r.length = ClockSub(end, start);
  r.start_value = std::clamp(start_value, 0, 127);
  r.end_value = std::clamp(end_value, 0, 127);
  r.last_sent = -1;
  return s.Neighbours.ScheduleEvent(r.parts.data(), kOneShotItemKind, start, &ControllerRampStep,
                                    value);
}

void ControllerRampStep(CEv* ramp_event, std::int32_t value) {
  SequencerEngineState& s = Seq();
  RampEvent* r = FindRamp(s, ramp_event);
  if (r == nullptr) return;
  const std::int64_t elapsed =
      std::clamp<std::int64_t>(ClockSub(s.CurrentPlayPosition, r->start), 0, r->length);
  const std::int32_t span = r->end_value - r->start_value;
  const auto v = static_cast<std::int32_t>(
      r->length > 0 ? r->start_value + static_cast<__int128>(span) * elapsed / r->length
                    : r->end_value);
  const std::int32_t sent = std::clamp(v, 0, 127);
  if (sent != r->last_sent) {
    r->parts[0].bytes[12] = static_cast<std::uint8_t>(sent);
    r->last_sent = sent;
    CInstCommon* target = value >= 0 ? ActiveSongEnvObject(value) : nullptr;
    Env().DispatchBudget = kDispatchBudgetPerEvent;
    if (target != nullptr) {
      DispatchEventToObject(r->parts.data(), target);
    } else {
      SendEventToDefaultOutput(r->parts.data());
    }
  }
  if (sent == r->end_value || r->length <= 0 || s.Neighbours.ScheduleEvent == nullptr) return;
  // The next step: where the value reaches its next whole number.
  const std::int32_t next = sent + (span > 0 ? 1 : -1);
  const std::int64_t offset = static_cast<std::int64_t>(
      (static_cast<__int128>(next - r->start_value) * r->length + (span - (span > 0 ? 1 : -1))) /
      span);
  s.Neighbours.ScheduleEvent(r->parts.data(), kOneShotItemKind,
                             ClockAdd(r->start, std::clamp<std::int64_t>(offset, 0, r->length)),
                             &ControllerRampStep, value);
}

}  // namespace pdx
