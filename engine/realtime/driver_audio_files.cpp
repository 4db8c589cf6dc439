#include "realtime/driver_audio_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_state.h"
#include "environment/driver_neighbours.h"
#include "environment/message_posting.h"
#include "realtime/audio_driver.h"
#include "realtime/audio_files.h"
#include "realtime/channel_control.h"
#include "realtime/driver_monitor.h"
#include "realtime/driver_objects.h"
#include "realtime/driver_operations.h"

namespace pdx {

namespace {

constexpr std::int32_t kFileNotFound = -43;
constexpr std::int32_t kEndOfFile = -39;
constexpr std::int32_t kReadError = -38;
constexpr std::int32_t kSpecSize = 70;

using u128 = unsigned __int128;

std::span<const std::uint8_t> SpecOf(DriverFileItem item, CAudioDriver* d) {
  const void* spec = d->GetFileSpec(item);
  if (!spec) return {};
  return {static_cast<const std::uint8_t*>(spec), static_cast<std::size_t>(kSpecSize)};
}

bool SameFileSpec(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (auto& h = DriverHooks().CompareFileSpecs) return h(a, b);
  if (a.size() < kSpecSize || b.size() < kSpecSize) return false;
  // Volume and parent folder, then the length-prefixed name.
  if (std::memcmp(a.data(), b.data(), 6) != 0) return false;
  const std::size_t n = std::min<std::size_t>(a[6], 63);
  return a[6] == b[6] && std::memcmp(a.data() + 7, b.data() + 7, n) == 0;
}

std::int16_t VolumeOf(std::span<const std::uint8_t> spec) {
  if (spec.size() < 2) return 0;
  std::int16_t v = 0;
  std::memcpy(&v, spec.data(), sizeof v);  // the record's own (host) order
  return v;
}

std::int32_t EngineRate() {
  const std::int32_t r = DriverRecords().engine_sample_rate;
  return r > 0 ? r : 44100;
}

// Samples -> ticks at a tempo (x 10000), rounded to the nearest tick with a
// half rounding up.
std::uint64_t SamplesToTicks(std::uint64_t samples, std::uint32_t tempo) {
  const u128 num = static_cast<u128>(samples) * tempo * 960u;
  const u128 den = static_cast<u128>(600000u) * static_cast<std::uint32_t>(EngineRate());
  return static_cast<std::uint64_t>((num * 2 + den) / (den * 2));
}

// Ticks -> samples at a tempo (x 10000), rounded to the nearest sample.
std::uint64_t TicksToSamples(std::uint64_t ticks, std::uint32_t tempo) {
  const u128 num = static_cast<u128>(ticks) * 600000u * static_cast<std::uint32_t>(EngineRate());
  const u128 den = static_cast<u128>(tempo) * 960u;
  return static_cast<std::uint64_t>((num * 2 + den) / (den * 2));
}

AudioDriverTypeInfo* FirstCoreAudioDriver() {
  AudioDriverTypeInfo* found = nullptr;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (!found && r->type == kCoreAudioDriverType && r->driver) found = r;
  });
  return found;
}

void PostFilesChanged() {
  if (Engine().CurrentSong) PostUMessageTo(261, UMsgWord{}, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

std::vector<AudioBinFile*>& AudioBinFiles() {
  return DriverRecords().audio_bin_files;
}

float FileTickTable::Marker() const {
  const std::uint32_t bits = base::LoadBE32(bytes.data());
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
std::uint16_t FileTickTable::State() const {
  return base::LoadBE16(bytes.data() + 6);
}
std::int32_t FileTickTable::Count() const {
  return static_cast<std::int32_t>(base::LoadBE32(bytes.data() + 8));
}
std::int32_t FileTickTable::Entry(std::int32_t i) const {
  const std::size_t at = 12 + 4 * static_cast<std::size_t>(i);
  if (i < 0 || at + 4 > bytes.size()) return 0;
  return static_cast<std::int32_t>(base::LoadBE32(bytes.data() + at));
}

std::string FileSpecName(std::span<const std::uint8_t> spec) {
  if (spec.size() < 7) return {};
  const std::size_t n = std::min<std::size_t>({spec[6], 63, spec.size() - 7});
  return std::string(reinterpret_cast<const char*>(spec.data() + 7), n);
}

// ---------------------------------------------------------------------------
// Registration

DriverFileItem FindDriverFileItem(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec) {
  DriverFileItem found = nullptr;
  if (rec && rec->driver) {
    CAudioDriver* d = rec->driver;
    const std::int16_t n = d->CountAudioFiles();
    for (std::int16_t i = 0; i < n && !found; ++i) {
      DriverFileItem item = d->GetAudioFile(i);
      if (item && SameFileSpec(SpecOf(item, d), spec)) found = item;
    }
  }
  DriverRecords().last_found_item = found;
  return found;
}

DriverFileItem AddFileToDriver(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec,
                               const FileTickTable* table, std::int32_t channels) {
  if (!rec || !rec->driver || spec.size() < kSpecSize) return nullptr;
  if (channels > 1 && (rec->features & driver_feature::kMultiChannelFiles) == 0) return nullptr;
  if (DriverFileItem existing = FindDriverFileItem(rec, spec)) return existing;
  CAudioDriver* d = rec->driver;
  DriverFileItem item = nullptr;
  std::int32_t result = d->OpenAudioFile(spec.data(), &item, 0, 0);
  if (result == 0 && item && table) {
    result = d->RefreshAudioFile(item, const_cast<std::uint8_t*>(table->bytes.data()));
    if (result != 0) {
      d->CloseAudioFile(item);
      item = nullptr;
    }
  }
  if (result != 0 || !item) {
    if (result == kFileNotFound) {
      ErrorAlertFSSpec(result, spec);
    } else {
      DriverErrorAlert(rec->type, result);
    }
    return nullptr;
  }
  return item;
}

DriverFileItem AddFileToDriverFresh(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec,
                                    const FileTickTable* table, std::int32_t channels) {
  DriverRecords().last_found_item = nullptr;
  return AddFileToDriver(rec, spec, table, channels);
}

std::int32_t RemoveFileFromDriver(AudioDriverTypeInfo* rec, std::span<const std::uint8_t> spec,
                                  std::int32_t) {
  DriverFileItem item = FindDriverFileItem(rec, spec);
  if (!item) return kFileNotFound;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    for (std::int32_t kind : {kChannelAudio, kChannelInst})
      ForEachChannelOfKind(r, kind, [&](EngineChannel* c) {
        if (c->file_items[0] == item || c->file_items[1] == item) ReleaseChannelFile(r, c);
      });
  });
  CAudioDriver* d = rec->driver;
  d->LinkFileToRegion(item, nullptr);
  const std::int32_t result = d->CloseAudioFile(item);
  DriverErrorAlert(rec->type, result);
  return result;
}

void ClearFileDriverState(AudioBinFile* file) {
  if (!file) return;
  file->core_audio_item = nullptr;
  file->state2 = static_cast<std::uint8_t>(file->state2 & ~file_state::kReRegister);
  if ((file->state & file_state::kTableGiven) != 0 && file->tempo != 0) {
    file->table_marker = 0.0f;
    file->state = static_cast<std::uint8_t>(file->state & ~file_state::kTableGiven);
  }
}

std::uint32_t ApplyToActiveDrivers(AudioBinFile* file, std::span<const std::uint8_t> spec,
                                   std::int32_t option) {
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (RemoveFileFromDriver(r, spec, option) == 0) mask |= r->driver_bit;
  });
  ClearFileDriverState(file);
  return mask;
}

bool DriverSupportsBitDepth(const AudioDriverTypeInfo* rec, std::int32_t bits) {
  if (!rec) return false;
  if ((rec->features & driver_feature::kFiles24Bit) != 0)
    return bits == 24 || (bits == 16 && (rec->features & driver_feature::kFiles16Bit) != 0);
  return bits == 16;
}

std::uint32_t RegisterFileWithDrivers(AudioBinFile* file, std::span<const std::uint8_t> spec) {
  if (!file) return 0;
  const std::int32_t candidates = GetDriversAcceptingVolume(VolumeOf(spec));
  ClearFileDriverState(file);
  std::unique_ptr<FileTickTable> table;
  bool built = false;
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (file->file_type == kFileTypeWAVE && (r->features & driver_feature::kWaveFiles) == 0) return;
    if (!DriverSupportsBitDepth(r, file->bits)) return;
    if (candidates < 0 || (static_cast<std::uint32_t>(candidates) & r->driver_bit) == 0) return;
    if (!built) {
      table = BuildFileTickTable(file);
      built = true;
    }
    DriverFileItem item = AddFileToDriver(r, spec, table.get(), file->channels);
    if (!item) return;
    mask |= r->driver_bit;
    if (r->type == kCoreAudioDriverType) file->core_audio_item = item;
  });
  table.reset();
  if (file->linked_file) LinkFileItems(1, file, file->linked_file);
  return mask;
}

std::int32_t ReRegisterFile(AudioBinFile* file, std::span<const std::uint8_t> new_spec,
                            std::span<const std::uint8_t> old_spec, std::int32_t undo) {
  const std::int32_t accept_new = GetDriversAcceptingVolume(VolumeOf(new_spec));
  if (accept_new <= 0) return 0;
  const std::int32_t accept_old = GetDriversAcceptingVolume(VolumeOf(old_spec));
  const std::uint32_t removed = ApplyToActiveDrivers(file, old_spec, 0);
  const std::uint32_t added = RegisterFileWithDrivers(file, new_spec);
  if (undo != 0 && added != static_cast<std::uint32_t>(accept_new) &&
      removed == static_cast<std::uint32_t>(accept_old)) {
    ApplyToActiveDrivers(file, new_spec, 0);
    RegisterFileWithDrivers(file, old_spec);
    return -1;
  }
  DriverRecords().audio_files_changed = 1;
  return 1;
}

// ---------------------------------------------------------------------------
// The device-layer item of a file

DriverFileItem GetCoreAudioFileItem(std::int32_t type, std::int32_t, const AudioBinFile* file) {
  return (type & 0x7FFF) == kCoreAudioDriverType && file ? file->core_audio_item : nullptr;
}

void CopyCoreAudioFileItem(AudioBinFile* to, const AudioBinFile* from) {
  if (to && from) to->core_audio_item = from->core_audio_item;
}

std::uint32_t GetCoreAudioFileMask(const AudioBinFile* file) {
  if (!file || !file->core_audio_item) return 0;
  std::uint32_t mask = 0;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (r->type == kCoreAudioDriverType) mask |= r->driver_bit;
  });
  return mask;
}

void FlushFileCache(AudioBinFile* file) {
  AudioDriverTypeInfo* rec = FirstCoreAudioDriver();
  if (!rec || !file || !file->core_audio_item) return;
  ErrorAlertCode(rec->driver->RefreshAudioFile(file->core_audio_item, nullptr));
}

void LinkFileItems(std::int32_t link, AudioBinFile* a, AudioBinFile* b) {
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if ((r->capability & 0x400000) == 0 || !r->driver || r->type != kCoreAudioDriverType) return;
    DriverFileItem ia = a ? a->core_audio_item : nullptr;
    DriverFileItem ib = b ? b->core_audio_item : nullptr;
    if (link != 0 && ia && ib) {
      r->driver->LinkFileToRegion(ia, ib);
      return;
    }
    if (ia) r->driver->LinkFileToRegion(ia, nullptr);
    if (ib) r->driver->LinkFileToRegion(ib, nullptr);
  });
}

void SetFileRegion(AudioBinFile* file, std::int64_t start, std::int64_t end) {
  if (!file) return;
  DriverNeighbourHooks& hooks = DriverHooks();
  if (file->core_audio_item) {
    ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
      if (r->type != kCoreAudioDriverType || !r->driver) return;
      if (hooks.SetDriverFileRegion)
        hooks.SetDriverFileRegion(r, file->core_audio_item, start, end);
    });
  }
  if ((file->flag_byte & 0x1) == 0 && hooks.SetTakeFileRegion)
    hooks.SetTakeFileRegion(file->bin_index, start, end);
  const std::int32_t rebuilt = hooks.RebuildFileSpec ? hooks.RebuildFileSpec(file) : 0;
  if (rebuilt == 0 && hooks.HandFileToAudioBin) hooks.HandFileToAudioBin(file);
}

void DropFileTickTable(AudioBinFile* file) {
  if (!file || file->tempo == 0 || (file->state & file_state::kTableGiven) == 0 ||
      (file->state & file_state::kFollowsTempo) != 0)
    return;
  file->state = static_cast<std::uint8_t>(file->state & ~file_state::kTableGiven);
  file->table_marker = 0.0f;
  UpdateAudioBinState();
  DriverRecordState& s = DriverRecords();
  if (s.audio_files_changed == 0) {
    PostFilesChanged();
    s.audio_files_changed = 1;
  }
  if (file->core_audio_item) {
    if (AudioDriverTypeInfo* rec = FirstCoreAudioDriver()) {
      // An empty table: count 0 and its one entry 0 (16 cleared bytes, so
      // that entry 0 lies inside the block).
      std::array<std::uint8_t, 16> empty{};
      rec->driver->RefreshAudioFile(file->core_audio_item, empty.data());
    }
  }
}

std::int32_t ReadFileThroughDriver(AudioBinFile* file, void* buffer, std::uint32_t position_high,
                                   std::uint32_t position_low, std::int32_t length) {
  if (!file || !buffer || length < 0) return kReadError;
  const std::int64_t position =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(position_high) << 32) | position_low);
  std::int32_t error = kReadError;
  bool read_by_driver = false;
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    if (read_by_driver || r->type != kCoreAudioDriverType || !r->driver) return;
    if ((r->features & driver_feature::kReadFiles) == 0 || !file->core_audio_item) return;
    read_by_driver = true;
    error = r->driver->ReadAudioFile(file->core_audio_item, buffer, position, length);
  });
  if (read_by_driver && error == 0) return 0;
  const bool compressed = file->file_type == kFileTypeCOMP;
  if (file->in_memory && !compressed) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, static_cast<std::size_t>(length));
    if (position < 0 || static_cast<std::uint64_t>(position) >= file->memory.size())
      return kEndOfFile;
    const std::size_t available = file->memory.size() - static_cast<std::size_t>(position);
    const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(length));
    std::memcpy(out, file->memory.data() + position, n);
    return n < static_cast<std::size_t>(length) ? kEndOfFile : 0;
  }
  std::memset(buffer, 0, static_cast<std::size_t>(length));
  if (!read_by_driver) return kReadError;
  if (compressed && error == kEndOfFile) return 0;
  return error;
}

// ---------------------------------------------------------------------------
// Tick tables and the memory load

std::unique_ptr<FileTickTable> BuildFileTickTable(AudioBinFile* file) {
  if (!file || file->table_marker != 0.0f || file->tempo == 0) return nullptr;
  if ((file->state & file_state::kFollowsTempo) == 0 ||
      (file->state & file_state::kTableGiven) != 0)
    return nullptr;
  if (file->tempo == CurrentSongAudioSettings().tempo_value &&
      (file->state & file_state::kRebuildTable) == 0)
    return nullptr;
  const std::uint64_t ticks = SamplesToTicks(file->length, file->tempo);
  const std::uint64_t n64 = ticks / 240;
  if (n64 < 1 || n64 > 0x3FFFFFF) return nullptr;
  const auto n = static_cast<std::int32_t>(n64);
  auto table = std::unique_ptr<FileTickTable>(new (std::nothrow) FileTickTable);
  if (!table) return nullptr;
  table->bytes.assign(16 + 4 * static_cast<std::size_t>(n), 0);
  std::uint8_t* b = table->bytes.data();
  const auto marker = static_cast<float>(n / 2);
  std::uint32_t marker_bits = 0;
  std::memcpy(&marker_bits, &marker, sizeof marker);
  base::StoreBE32(b, marker_bits);
  base::StoreBE16(b + 6, static_cast<std::uint16_t>(file->state & file_state::kTableGiven));
  base::StoreBE32(b + 8, static_cast<std::uint32_t>(n));
  base::StoreBE32(b + 12, 0);
  for (std::int32_t i = 1; i < n; ++i)
    base::StoreBE32(b + 12 + 4 * static_cast<std::size_t>(i),
                    static_cast<std::uint32_t>(
                        TicksToSamples(240u * static_cast<std::uint64_t>(i), file->tempo)));
  base::StoreBE32(b + 12 + 4 * static_cast<std::size_t>(n), file->length);
  file->table_marker = marker;
  file->state |= file_state::kTableGiven;
  DriverRecords().audio_files_changed = 1;
  return table;
}

void LoadFileIntoMemory(AudioBinFile* file, FileLoadIterator* it) {
  std::unique_ptr<FileTickTable> table = BuildFileTickTable(file);
  if (!table) return;
  if (!file->core_audio_item) return;  // (the table goes with `table`)
  DriverNeighbourHooks& hooks = DriverHooks();
  AudioDriverTypeInfo* rec = FirstCoreAudioDriver();
  if (!rec) {
    ++it->count;
    return;
  }
  if (hooks.ProgressShowing && hooks.ProgressShowing() && hooks.IsCancelRequested &&
      hooks.IsCancelRequested()) {
    it->result = -1;
    ++it->count;
    return;
  }
  if (hooks.SetStatusText)
    hooks.SetStatusText(LocalizedAlertString(kLoadingIntoMemoryText) + " " + file->name);
  rec->driver->RefreshAudioFile(file->core_audio_item, table->bytes.data());
  ++it->count;
}

void LoadAudioFilesIntoMemory() {
  DriverNeighbourHooks& hooks = DriverHooks();
  if (hooks.OpenProgress) hooks.OpenProgress(std::string());
  FileLoadIterator it;
  for (AudioBinFile* f : AudioBinFiles()) LoadFileIntoMemory(f, &it);
  if (hooks.CloseProgress) hooks.CloseProgress();
  if (it.count > 0) PostFilesChanged();
  DriverRecords().memory_load_time = 0;
}

std::int32_t CountFilesNeedingTempo() {
  const std::uint32_t song_tempo = CurrentSongAudioSettings().tempo_value;
  if (song_tempo == 0) return 0;
  const std::uint64_t quarter_den =
      static_cast<std::uint64_t>(600000u) * static_cast<std::uint32_t>(EngineRate());
  std::int32_t count = 0;
  for (AudioBinFile* f : AudioBinFiles()) {
    if (!f || f->table_marker != 0.0f || f->tempo != 0 || f->use_count < 1) continue;
    // Whole quarter notes of the length at the song tempo.
    const u128 product = static_cast<u128>(f->length) * song_tempo;
    if (product % quarter_den != 0) {
      const auto quarters = static_cast<std::uint64_t>((product + quarter_den - 1) / quarter_den);
      if (TicksToSamples(quarters * 960u, song_tempo) != f->length) ++count;
    }
    f->tempo = song_tempo;
    ++count;
  }
  return count;
}

std::int32_t PurgeUnusedDriverFiles() {
  DriverNeighbourHooks& hooks = DriverHooks();
  std::int32_t removed_count = 0;
  auto held_by_channel = [](DriverFileItem item) {
    bool held = false;
    for (AudioDriverTypeInfo& r : DriverRecords().records)
      for (std::int32_t kind : {kChannelAudio, kChannelInst})
        ForEachChannelOfKind(&r, kind, [&](EngineChannel* c) {
          if (c->file_items[0] == item || c->file_items[1] == item) held = true;
        });
    return held;
  };
  ForEachActiveDriver([&](AudioDriverTypeInfo* r) {
    CAudioDriver* d = r->driver;
    if (!d || DriverQuery(d, 36) != 0) return;
    std::int16_t n = d->CountAudioFiles();
    while (n > 0) {
      DriverFileItem item = d->GetAudioFile(n - 1);
      if (!item) break;
      std::array<std::uint8_t, kSpecSize> spec{};
      const auto s = SpecOf(item, d);
      std::copy(s.begin(), s.end(), spec.begin());
      const bool keep = (hooks.IsRecordFile && hooks.IsRecordFile(item)) ||
                        (hooks.SongsUseFile && hooks.SongsUseFile(spec)) || held_by_channel(item) ||
                        (hooks.IsFileSpecBusy && hooks.IsFileSpecBusy(spec));
      if (keep) {
        --n;
        continue;
      }
      AudioBinFile* record = nullptr;
      for (AudioBinFile* f : AudioBinFiles())
        if (f && SameFileSpec(f->spec, spec)) record = f;
      AudioBinFile scratch;
      if (ApplyToActiveDrivers(record ? record : &scratch, spec, 0) != 0) {
        ++removed_count;
        n = d->CountAudioFiles();  // the scan starts again from the new last file
      } else {
        break;  // on to the next driver
      }
    }
  });
  if (removed_count > 0 && hooks.RebuildTempoMap) hooks.RebuildTempoMap();
  return removed_count;
}

void ResetDriverFiles() {
  PurgeUnusedDriverFiles();
  for (AudioDriverTypeInfo& r : DriverRecords().records) {
    for (std::int32_t kind : {kChannelAudio, kChannelInst})
      ForEachChannelOfKind(&r, kind, [](EngineChannel* c) {
        EngineChannelLarge* l = c->Large();
        l->played_ranges = nullptr;
        l->streaming_words = {0, 0};
        l->streaming_count = 0;
        delete l->streaming_handle;
        l->streaming_handle = nullptr;
      });
  }
  DriverRecords().audio_files_changed = 1;
}

}  // namespace pdx
