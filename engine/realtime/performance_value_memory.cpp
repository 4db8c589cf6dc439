// The mapping value memory: for every parameter a controller mapping drives,
// per song, the value last taken as the destination's, the value the
// destination held when last checked, and a value waiting to be applied. It
// makes toggles keep their state across patch changes and lets knob
// mappings take over the physical knob's position; pending values are
// applied in one pass on the sequencer thread (sequencer command 25).
//
// Threads: records are made and freed on the main thread (set-up and song
// hooks) and applied on the sequencer thread. Every field is an atomic; a
// record's destination is written last when it is made, and the table's
// end (destination 0) is moved only after the record behind it is cleared.
#include <algorithm>

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "realtime/performance_internal.h"
#include "realtime/sequencer_state.h"
#include "song/song.h"

namespace pdx {

namespace {

constexpr auto kAcq = std::memory_order_acquire;
constexpr auto kRel = std::memory_order_release;
constexpr auto kRlx = std::memory_order_relaxed;
// The sequencer's pass mode of command-driven delivery.
constexpr std::uint8_t kPassModeCommandDelivery = 5;

std::int32_t EndIndex(const PerformanceEngineState& s) {
  for (int i = 0; i < kMappingValueRecords; ++i)
    if (s.Values[static_cast<std::size_t>(i)].destination.load(kAcq) == 0) return i;
  return kMappingValueRecords;
}

// Free records at the end of the table become its end.
void Trim(PerformanceEngineState& s) {
  std::int32_t end = EndIndex(s);
  while (end > 0 && s.Values[static_cast<std::size_t>(end - 1)].destination.load(kAcq) == -1) {
    s.Values[static_cast<std::size_t>(end - 1)].destination.store(0, kRel);
    --end;
  }
}

MappingValueRecord* FindRecord(PerformanceEngineState& s, std::uint32_t key,
                               std::int32_t destination, std::int32_t status, std::int32_t slot,
                               std::int32_t index) {
  for (MappingValueRecord& r : s.Values) {
    const std::int32_t d = r.destination.load(kAcq);
    if (d == 0) break;
    if (d != destination || r.song_key.load(kRlx) != key) continue;
    if (r.output_status.load(kRlx) == status && r.output_slot.load(kRlx) == slot &&
        r.output_index.load(kRlx) == index)
      return &r;
  }
  return nullptr;
}

// A record to fill: the first free one, or the end when there is room for
// a new end behind it. Null when the table is full.
MappingValueRecord* TakeRecord(PerformanceEngineState& s) {
  for (int i = 0; i < kMappingValueRecords; ++i) {
    MappingValueRecord& r = s.Values[static_cast<std::size_t>(i)];
    const std::int32_t d = r.destination.load(kAcq);
    if (d == -1) return &r;
    if (d == 0) {
      if (i + 1 >= kMappingValueRecords) return nullptr;
      s.Values[static_cast<std::size_t>(i + 1)].destination.store(0, kRel);
      return &r;
    }
  }
  return nullptr;
}

void MarkPending(MappingValueRecord& r, std::int32_t now, std::int32_t value) {
  r.current.store(now, kRlx);
  r.to_apply.store(value, kRlx);
  r.flags.fetch_or(kMappingValuePending, kRel);
}

// The value event of a record: family = output status, channel = output
// slot, first data word = output index, value = the value to apply.
void BuildValueEvent(const MappingValueRecord& r, std::array<CEv, 2>& event) {
  event[0] = CEv{};
  event[0].bytes[7] = static_cast<std::uint8_t>((r.output_status.load(kRlx) & 0xF0) |
                                                (r.output_slot.load(kRlx) & 0x0F));
  event[0].SetMB1(r.output_index.load(kRlx));
  SetEventScaledValue(event.data(), r.to_apply.load(kRlx));
  event[1].InitEndMarker();
}

// A candidate value against what the destination holds now: pending when
// they differ and the destination's value is known.
void OfferValue(CSong* song, MappingValueRecord& r, std::int32_t candidate) {
  std::int32_t now = ReadDestinationValue(song, r);
  if (now == kUnknownValue) now = candidate;
  if (now == candidate) return;
  MarkPending(r, now, candidate);
}

const PerformanceSetup* TrackObjectSetup(PerformanceEngineState& s, CSong* song) {
  return FindLiveSetupByRef(s, song, CurrentTrackObjectRef(song));
}

}  // namespace

std::uint32_t SongMappingKey(const CSong* song) noexcept {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr || song == nullptr) return 0;
  for (const SongKeyEntry& e : s->SongKeys)
    if (e.song.load(kAcq) == song) return e.key.load(kRlx);
  return 0;
}

bool EnsureSongMappingKey(CSong* song) {
  if (song == nullptr || SongMappingKey(song) != 0) return false;
  PerformanceEngineState& s = PerformanceState();
  for (SongKeyEntry& e : s.SongKeys) {
    if (e.song.load(kRlx) != nullptr) continue;
    std::uint32_t key = static_cast<std::uint32_t>(PerformanceMilliClock()) + ++s.SongKeyCounter;
    if (key == 0) key = 1;
    e.key.store(key, kRlx);
    e.song.store(song, kRel);
    return true;
  }
  return false;
}

std::int32_t GetMappingDestinations(const PerformanceSetup& setup, const PerfMapping& mapping,
                                    std::array<std::int32_t, kMaxMappingDestinations + 1>& out) {
  std::int32_t n = 0;
  const std::int32_t target = mapping.output_part;
  if (target >= 0 && target < kPerformancePartCount) {
    const PerfPart& t = setup.parts[static_cast<std::size_t>(target)];
    if ((mapping.flags & kMappingIntoLayer) != 0) {
      for (int i = 0; i < kPerformancePartCount; ++i) {
        const PerfPart& p = setup.parts[static_cast<std::size_t>(i)];
        if (p.destination <= 0) break;
        if ((p.input_port == 0 || p.input_port == t.input_port) &&
            (p.input_channel <= 0 || p.input_channel == t.input_channel))
          out[static_cast<std::size_t>(n++)] = p.destination;
      }
      if (n == 0) {
        for (int i = 0; i < kPerformancePartCount; ++i) {
          const PerfPart& p = setup.parts[static_cast<std::size_t>(i)];
          if (p.destination <= 0) break;
          out[static_cast<std::size_t>(n++)] = p.destination;
        }
      }
    } else if (t.destination > 0) {
      out[static_cast<std::size_t>(n++)] = t.destination;
    }
  }
  out[static_cast<std::size_t>(n)] = -1;
  return n;
}

std::int32_t ReadDestinationValue(CSong* song, MappingValueRecord& record) {
  const std::int32_t destination = record.destination.load(kAcq);
  std::int32_t value = kUnknownValue;
  if (destination >= 0) {
    PerformanceEngineState& s = *PerformanceStateIfMade();
    std::array<CEv, 2> event;
    BuildValueEvent(record, event);
    if (auto query = s.Services.QueryObjectEventValue.load(kAcq))
      value = query(song, destination, event.data());
    const std::uint8_t status = event[0].bytes[7];
    const std::int32_t index = record.output_index.load(kRlx);
    if (value == kUnknownValue && status == 0xB0 && index == 11) {
      std::int32_t answer = 0;
      if (auto inquiry = s.Callbacks.ParameterInquiry.load(kAcq))
        if (inquiry(destination, 0, 11, &answer)) value = (answer & 0x7F) << 24;
    } else if (value == kUnknownValue && status == 0x50 && index >= 72 && index <= 79) {
      std::int32_t on = -1;
      if (auto state = s.Services.GetChannelStripSlotState.load(kAcq))
        on = state(song, destination, index - 72);
      value = on > 0 ? 1 << 24 : 0;
    }
  }
  record.to_apply.store(value, kRlx);
  return value;
}

void TrackMappingValue(PerformanceSetup& setup, PerfMapping& mapping, CSong* song) {
  const std::uint8_t mode = mapping.table_mode;
  if ((mode != 2 && mode != 3) || song == nullptr) return;
  PerformanceEngineState& s = PerformanceState();
  EnsureSongMappingKey(song);
  const std::uint32_t key = SongMappingKey(song);
  if (key == 0) return;
  const std::int32_t status = mapping.OutputStatus();
  std::array<std::int32_t, kMaxMappingDestinations + 1> destinations{};
  const std::int32_t count = GetMappingDestinations(setup, mapping, destinations);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t d = destinations[static_cast<std::size_t>(k)];
    MappingValueRecord* r =
        FindRecord(s, key, d, status, mapping.output_slot, mapping.output_index);
    std::int32_t candidate = kUnknownValue;
    bool have = false;
    if (r == nullptr) {
      if (mapping.output_slot < 0) continue;  // nothing to remember
      r = TakeRecord(s);
      if (r == nullptr) continue;  // full: the mapping works without tracking
      r->song_key.store(key, kRlx);
      r->output_status.store(status, kRlx);
      r->output_slot.store(mapping.output_slot, kRlx);
      r->reference.store(mapping.second_reference, kRlx);
      r->flags.store(0, kRlx);
      r->output_index.store(mapping.output_index, kRlx);
      r->to_apply.store(kUnknownValue, kRlx);
      r->destination.store(d, kRel);
      const std::int32_t v = ReadDestinationValue(song, *r);
      r->current.store(v, kRlx);
      r->remembered.store(v, kRlx);
    } else {
      r->reference.store(mapping.second_reference, kRlx);
      if (mode == 2 && setup.reset_flag == 0) {
        candidate = r->remembered.load(kRlx);
        have = true;
      }
    }
    if (!have && mode == 3) {
      std::int32_t value = 0;
      if (ReadControllerState(s, mapping.input_port, mapping.input_channel, mapping.input_status,
                              mapping.input_data, &value)) {
        candidate = ScaleMappingValue(value, mapping);
        have = true;
      }
    }
    if (have && candidate != kUnknownValue) OfferValue(song, *r, candidate);
  }
}

std::int32_t RefreshMappingValues(CSong* song) {
  PerformanceEngineState* s = PerformanceStateIfMade();
  const std::uint32_t key = SongMappingKey(song);
  if (s == nullptr || key == 0) return 0;
  std::int32_t marked = 0;
  for (MappingValueRecord& r : s->Values) {
    const std::int32_t d = r.destination.load(kAcq);
    if (d == 0) break;
    if (d < 0 || r.song_key.load(kRlx) != key) continue;
    const std::int32_t remembered = r.remembered.load(kRlx);
    if (remembered == kUnknownValue) continue;
    const std::int32_t now = ReadDestinationValue(song, r);
    if (now != kUnknownValue && now == remembered) continue;
    MarkPending(r, now == kUnknownValue ? remembered : now, remembered);
    ++marked;
  }
  return marked;
}

namespace {

// Visits the stored record of each destination that each mapping of a
// set-up reaches; destinations without a record are passed by.
template <typename Visit>
void ForEachMappingRecord(PerformanceEngineState& s, std::uint32_t key,
                          const PerformanceSetup& setup, Visit visit) {
  std::array<std::int32_t, kMaxMappingDestinations + 1> destinations{};
  for (const PerfMapping& m : setup.mappings) {
    if (m.input_status == -1) break;
    const std::int32_t count = GetMappingDestinations(setup, m, destinations);
    for (std::int32_t k = 0; k < count; ++k) {
      MappingValueRecord* r = FindRecord(s, key, destinations[static_cast<std::size_t>(k)],
                                         m.OutputStatus(), m.output_slot, m.output_index);
      if (r != nullptr) visit(*r);
    }
  }
}

}  // namespace

std::int32_t RefreshRememberedValues(CSong* song, bool use_current) {
  PerformanceEngineState* s = PerformanceStateIfMade();
  const std::uint32_t key = SongMappingKey(song);
  if (s == nullptr || key == 0) return 0;
  PerformanceReadSection reading(*s);
  const PerformanceSetup* setup = TrackObjectSetup(*s, song);
  if (setup == nullptr) return 0;
  std::int32_t known = 0;
  ForEachMappingRecord(*s, key, *setup, [&](MappingValueRecord& r) {
    const std::int32_t taken = use_current ? r.current.load(kRlx) : r.remembered.load(kRlx);
    if (taken == kUnknownValue) return;
    ++known;
    OfferValue(song, r, taken);
  });
  return known;
}

std::int32_t ApplyMappingValues() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr) return 0;
  CSong* song = ActiveSong();
  const std::uint32_t key = SongMappingKey(song);
  std::int32_t handled = 0;
  for (MappingValueRecord& r : s->Values) {
    const std::int32_t d = r.destination.load(kAcq);
    if (d == 0) break;
    if (d < 0) continue;
    if ((r.flags.fetch_and(static_cast<std::uint16_t>(~kMappingValuePending), kAcq) &
         kMappingValuePending) == 0)
      continue;
    ++handled;
    // A record of another song names objects of that song: never applied
    // to the song that plays now.
    if (song == nullptr || key == 0 || r.song_key.load(kRlx) != key) continue;
    if (r.to_apply.load(kRlx) == kUnknownValue) continue;
    std::array<CEv, 2> event;
    BuildValueEvent(r, event);
    const CEv report = event[0];
    // Delivered as command-driven events.
    SequencerEngineState& seq = Seq();
    const std::uint8_t saved_mode = seq.PassMode;
    seq.PassMode = kPassModeCommandDelivery;
    DispatchToDestination(song, event.data(), d);
    seq.PassMode = saved_mode;
    ReportMappingActivity(
        0, report, report, nullptr, d, 0, 0,
        static_cast<std::int64_t>(static_cast<std::uint32_t>(r.reference.load(kRlx))));
  }
  return handled;
}

void RequestMappingValueReport() {
  PerformanceEngineState& s = PerformanceState();
  if (s.ReportPending.exchange(true, std::memory_order_acq_rel)) return;
  SendSequencerCommand(kMappingValueReportCommand);
}

void RunMappingValueReport() {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr) return;
  s->ReportPending.store(false, std::memory_order_release);
  if (ActiveSong() != nullptr) ApplyMappingValues();
}

void RecallRememberedMappingValues(CSong* song) {
  if (RefreshRememberedValues(song, false) == 0) RefreshRememberedValues(song, true);
  ApplyMappingValues();
}

void ForgetMappingValues(CSong* song, std::int32_t destination) {
  PerformanceEngineState* s = PerformanceStateIfMade();
  const std::uint32_t key = SongMappingKey(song);
  if (s == nullptr || key == 0) return;
  for (MappingValueRecord& r : s->Values) {
    const std::int32_t d = r.destination.load(kAcq);
    if (d == 0) break;
    if (d < 0 || r.song_key.load(kRlx) != key) continue;
    if (destination != -1 && d != destination) continue;
    r.flags.store(0, kRlx);
    r.destination.store(-1, kRel);
  }
  Trim(*s);
}

// ---------------------------------------------------------------------------
// Song hooks

void RefreshSongMappingValues(CSong* song) {
  // Only the engine's song: the report applies to the song the sequencer
  // plays.
  if (song == nullptr || song != Engine().PlayingSong.load()) return;
  if (RefreshMappingValues(song) == 0) return;
  RequestMappingValueReport();
  WaitForSequencerDefault();
}

void PrepareSongMappingValues(CSong* song) {
  if (song == nullptr) return;
  PerformanceEngineState& s = PerformanceState();
  EnsureSongMappingKey(song);
  Trim(s);
  // A song that comes with stored performance objects routes at once.
  PublishSongPerformanceObjects(song);
}

void ReloadMappingValues(CSong* song) {
  const std::uint32_t key = SongMappingKey(song);
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr || key == 0) return;
  const std::int32_t ref = CurrentTrackObjectRef(song);
  const CInstCommon* o = PerformanceSongObject(song, ref);
  if (o != nullptr && o->Type() == kEnvPerformance &&
      o->BlockSize() >= static_cast<std::uint32_t>(perf_offset::kEnd)) {
    std::unique_ptr<PerformanceSetup> setup = DecodePerformanceSetup(o, song, ref);
    ForEachMappingRecord(*s, key, *setup, [&](MappingValueRecord& r) {
      const std::int32_t old = r.remembered.load(kRlx);
      const std::int32_t value = ReadDestinationValue(song, r);
      if (value == kUnknownValue) return;
      r.current.store(old, kRlx);
      r.remembered.store(value, kRlx);
    });
  }
  RefreshMappingValues(song);
  RequestMappingValueReport();
  WaitForSequencerDefault();
}

void ForgetSongMappingValues(CSong* song) {
  PerformanceEngineState* s = PerformanceStateIfMade();
  if (s == nullptr || song == nullptr) return;
  ForgetMappingValues(song, -1);
  ReleaseSongPerformanceObjects(song);
  for (SongKeyEntry& e : s->SongKeys) {
    if (e.song.load(kRlx) != song) continue;
    e.song.store(nullptr, kRel);
    e.key.store(0, kRlx);
  }
}

}  // namespace pdx
