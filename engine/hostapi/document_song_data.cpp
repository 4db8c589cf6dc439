#include "hostapi/document_song_data.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "core/new_song_contents.h"
#include "core/project_lifecycle.h"
#include "core/song_data_stream.h"
#include "hostapi/host_state.h"
#include "song/sequence.h"
#include "song/song.h"
#include "song/song_memory.h"
#include "song/tempo.h"
#include "song/tempo_cache.h"
#include "song/tuning.h"
#include "toolbox/files.h"

namespace pdx {

namespace {

constexpr std::int64_t kSongStartClock64 = MakeClock(kSongStartTicks, 0);

// The loading counter for the length of one read.
class LoadingScope {
 public:
  LoadingScope() { ++HostGlobals().LoadingCounter; }
  ~LoadingScope() { --HostGlobals().LoadingCounter; }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;
};

// The file location of a path: its file-system form (at most 1024 bytes),
// then the catalogue. False when it does not resolve.
bool ResolvePath(const char* path, DocFileSpec* out) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  if (length == 0 || length > kMaxSongDataPathBytes) return false;
  FSSpec spec{};
  if (toolbox::PathToSpec(std::filesystem::path(path), &spec) != noErr) return false;
  out->vRefNum = spec.vRefNum;
  out->parID = spec.parID;
  std::memcpy(out->name.data(), spec.name, sizeof spec.name);
  return true;
}

// Selects the document that was current before `document` was made again
// and releases `document` (exactly once).
void DropNewDocument(DocStruct* document, DocStruct* previous) {
  DestroyEngineDocument(document);
  bool listed = false;
  for (DocStruct* d = EngineDocumentList(); d != nullptr; d = d->next) listed |= d == previous;
  SelectEngineDocument(listed ? previous : nullptr);
}

CSong* GuardedSong(VRDOCUMENT* handle) {
  SelectDocumentHandle(handle);
  return Engine().CurrentSong;
}

// The first tempo event of a tempo list, or null.
CEv* FirstTempoEvent(CSong* song, std::int32_t list) {
  std::uint8_t* block = song->GetTempoListRaw(list);
  if (block == nullptr || block == song->Sentinel()) return nullptr;
  CEv* first = FirstEventOfBlock(block);
  CEv* end = song->FindEndEvent(first);
  if (end == nullptr) return nullptr;
  for (CEv* ev = SkipExtParts(first); ev < end && !ev->IsEnd(); ev = ev->NextMain()) {
    if (ev->HasTempoExt()) return ev;
  }
  return nullptr;
}

bool IsChordEvent(const CEv* ev) {
  return !ev->IsExt() && !ev->IsEnd() && ev->GetStatus() == kChordStatus &&
         ev->GetMB1() == kChordDataWord;
}

// The chord event at the song start of the global list, or null.
CEv* SongStartKeyEvent(CSong* song) {
  CSeq* global = song->GetSeq(kGlobalSequenceRef);
  if (global == nullptr) return nullptr;
  CEv* first = GetSeqEvents(global);
  CEv* end = first != nullptr ? song->FindEndEvent(first) : nullptr;
  if (end == nullptr) return nullptr;
  for (CEv* ev = SkipExtParts(first); ev < end && !ev->IsEnd(); ev = ev->NextMain()) {
    if (ev->GetPosition() > TPureClock(kSongStartClock64)) break;
    if (IsChordEvent(ev) && ev->GetPosition() == TPureClock(kSongStartClock64)) return ev;
  }
  return nullptr;
}

std::int32_t KeyOfRoot(std::int32_t root) {
  return ((root % 12) + 12) % 12;
}

}  // namespace

std::optional<std::int16_t> SongDataVersion(const void* data, std::int32_t size) {
  if (data == nullptr || size < 6) return std::nullopt;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint32_t magic = base::LoadBE32(bytes);
  if (magic == kSongIdent || magic == kSongIdentAlt) return base::LoadBES16(bytes + 4);
  if (magic == kSongIdentSwapped || magic == kSongIdentAltSwapped)
    return static_cast<std::int16_t>(bytes[4] | (bytes[5] << 8));
  return std::nullopt;
}

std::int32_t ReadDocumentSongData(const void* data, std::int32_t size, const char* file_path,
                                  VRDOCUMENT* handle) {
  EngineState& e = Engine();
  DocStruct* document = CreateEngineDocument(nullptr);
  DocStruct* previous = e.DocumentBeforeCreate;
  DocFileSpec location;
  if (!ResolvePath(file_path, &location)) {
    // The new record is of no use without its file: it goes again rather
    // than stay in the engine's list with no handle to release it.
    DropNewDocument(document, previous);
    return kHostNoSuchObject;
  }
  LoadingScope loading;
  document->fileSpec = location;
  if (size < 0 || (size > 0 && data == nullptr) ||
      !document->songMemory->Resize(static_cast<std::size_t>(size))) {
    DropNewDocument(document, previous);
    return kHostFailed;
  }
  if (size > 0) std::memcpy(document->songMemory->data(), data, static_cast<std::size_t>(size));
  if (DocStruct* current = e.CurrentDocument; current != nullptr && current->beforeRead != nullptr)
    current->beforeRead(0);
  // A refused song releases the record and selects the previous document.
  if (StartEngineDocument(document, true) != 0) return kHostFailed;
  if (handle != nullptr) handle->engineDocument = document;
  CSongContextGuard guard(handle);
  const std::optional<std::int16_t> version = SongDataVersion(data, size);
  if (version && *version <= kLastVersionWithoutKeyEvent && e.CurrentSong != nullptr) {
    // Older songs kept their key only in the header byte; it becomes the
    // key event at the song start, and the regions take it over.
    const std::int32_t key = e.CurrentSong->Byte(song_header::kKey) % 12;
    {
      SongEditScope edit;
      InsertKeyEvent(kSongStartClock64, key, 1);
    }
    if (e.Hooks.UpdateRegionKeys) e.Hooks.UpdateRegionKeys();
  }
  SetSongStartTempo(handle, kReadSongStartTempo);
  return kHostOK;
}

std::int32_t CopyDocumentSongData(VRDOCUMENT* handle, std::int32_t size, void* buffer) {
  CSongContextGuard guard(handle);
  if (handle == nullptr || handle->engineDocument == nullptr) return 0;
  return GetEngineDocumentData(handle->engineDocument, size, static_cast<std::uint8_t*>(buffer));
}

void SetSavingDocument(std::int32_t value) {
  HostGlobals().SavingDocument = value;
}

std::int32_t SavingDocument() {
  return HostGlobals().SavingDocument;
}

std::string GetDocumentFileName(const EngineDocument* document) {
  return GetEngineDocumentName(document);
}

std::int8_t GetGlobalTuning(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return 0;
  // Whole cents, cut to 8 bits.
  return static_cast<std::int8_t>(GetSongTuningCents(song));
}

void SetGlobalTuning(VRDOCUMENT* handle, float cents) {
  CSongContextGuard guard(handle);
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return;
  CTuning& tuning = SongTuning(song);
  tuning.mSongTuning = cents;
  tuning.UpdateKeyTable();
}

void SetSongStartTempo(VRDOCUMENT* handle, std::int32_t tempo) {
  CSongContextGuard guard(handle);
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return;
  const std::int32_t clamped = std::clamp(tempo, kMinTempo, kMaxTempo);
  for (const std::int32_t list : {0, 4}) {
    CEv* ev = FirstTempoEvent(song, list);
    if (ev == nullptr) {
      // A missing list (or one without a tempo event) gets its first event.
      if (CEv* made = CreateTempoEvent(list, kSongStartClock64, 0, clamped, 0, 2))
        made->SetSelected(false);
      continue;
    }
    // The first event moves to the song start; its time keeps the time line
    // it had (the time at the song start under its old tempo).
    const std::int64_t ticks = ev->GetPosition().High();
    const std::int32_t old_tempo = TempoEventTempo(ev);
    const std::int64_t smpte =
        TempoEventSmpte(ev) + TicksToSmpteUnits(song, kSongStartTicks - ticks, old_tempo);
    ev->SetPosition(kSongStartClock64);
    ev->SetExtSamplePosition(smpte);
    base::StoreBES32(ev->Next()->bytes + 4, clamped);
  }
  ResetTempoCache();
}

std::int32_t CallCurrentDocumentHook(int offset, std::int32_t argument) {
  DocStruct* document = Engine().CurrentDocument;
  if (document == nullptr) return 0;
  ProjectMethod hook = nullptr;
  switch (offset) {
    case kActivateHookOffset:
      hook = document->activate;
      break;
    case kDeactivateHookOffset:
      hook = document->deactivate;
      break;
    case kCreateSongHookOffset:
      hook = document->newProject;
      break;
    case kReadSongHookOffset:
      hook = document->read;
      break;
    case kCloseSongHookOffset:
      hook = document->close;
      break;
    case kWriteSongHookOffset:
      hook = document->write;
      break;
    case kDataLoadedHookOffset:
      hook = document->beforeRead;
      break;
    case kFurtherHookOffset:
      hook = document->windowKind;
      break;
    default:
      break;
  }
  return hook != nullptr ? hook(argument) : 0;
}

std::int32_t OpenDocumentFile(VRDOCUMENT* handle, const char* file_path) {
  DocFileSpec location;
  if (!ResolvePath(file_path, &location)) return kHostNoSuchObject;
  DocStruct* document = CreateEngineDocument(nullptr);
  document->fileSpec = location;
  if (StartEngineDocument(document, false) != 0) return kHostFailed;
  if (handle != nullptr) handle->engineDocument = document;
  SetSongStartTempo(handle, kReadSongStartTempo);
  CSong* song = Engine().CurrentSong;
  if (song != nullptr) SetSongKey(handle, song->Byte(song_header::kKey) % 12, false);
  return kHostOK;
}

std::int32_t GetSongKey(VRDOCUMENT* handle, bool* has_key_event) {
  CSongContextGuard guard(handle);
  if (has_key_event != nullptr) *has_key_event = false;
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return 0;
  if (CEv* key = SongStartKeyEvent(song)) {
    if (has_key_event != nullptr) *has_key_event = true;
    return KeyOfRoot(key->Next()->bytes[1]);
  }
  return song->Byte(song_header::kKey);
}

std::int32_t SetSongKey(VRDOCUMENT* handle, std::int32_t key, bool flag) {
  const std::int32_t previous = GetSongKey(handle, nullptr);
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return previous;
  key = KeyOfRoot(key);
  song->SetByte(song_header::kKey, static_cast<std::uint8_t>(key));
  {
    SongEditScope edit;
    if (CEv* old = SongStartKeyEvent(song)) {
      // One key event at the song start: the old one goes.
      SongMemRemove(old->bytes, 16 * old->CountParts());
    }
    InsertKeyEvent(kSongStartClock64, key, flag ? 2 : 1);
  }
  EngineState& e = Engine();
  if (key != previous && e.Hooks.TransposeAllRegions) e.Hooks.TransposeAllRegions(key - previous);
  return previous;
}

CEv* InsertKeyEvent(std::int64_t position, std::int32_t key, std::int32_t type) {
  CSong* song = Engine().CurrentSong;
  if (song == nullptr) return nullptr;
  CSeq* global = song->GetSeq(kGlobalSequenceRef);
  if (global == nullptr) return nullptr;
  CEv* first = GetSeqEvents(global);
  CEv* end = first != nullptr ? song->FindEndEvent(first) : nullptr;
  if (end == nullptr) return nullptr;
  position &= ~std::int64_t{0xFFFF};  // whole positions only
  CEv* at = SkipExtParts(first);
  while (at < end && !at->IsEnd() && at->GetPosition() <= TPureClock(position)) at = at->NextMain();
  std::uint8_t* address = at->bytes;
  if (InsertRawEvents(address, 3) != 0) return nullptr;
  auto* ev = reinterpret_cast<CEv*>(address);
  ev->InitThreePartEvent();
  ev->SetPosition(position);
  ev->SetStatus(kChordStatus);
  ev->SetMB1(kChordDataWord);
  // The chord type sits in the main part's second data word.
  ev->bytes[12] = static_cast<std::uint8_t>(type);
  const std::int32_t k = KeyOfRoot(key);
  ev[1].bytes[1] = static_cast<std::uint8_t>(k > 5 ? k + 48 : k);  // root
  ev[1].bytes[2] = 255;                                            // no bass
  std::memset(ev[1].bytes + 3, 255, 8);                            // slots 0-7 empty
  std::memset(ev[2].bytes + 1, 255, 10);                           // slots 8-17 empty
  return ev;
}

std::int32_t SetDocumentFile(VRDOCUMENT* handle, const char* file_path, const char* second_path) {
  CSongContextGuard guard(handle);
  std::int32_t result = kHostOK;
  DocFileSpec second;
  if (second_path != nullptr) {
    if (!ResolvePath(second_path, &second)) return kHostNoSuchObject;
    EngineState& e = Engine();
    if (!e.Hooks.StoreConfigurationFileLocation) return kHostFailed;
    result =
        e.Hooks.StoreConfigurationFileLocation(second.vRefNum, second.parID, second.name.data());
    if (result != kHostOK) return result;
  }
  DocFileSpec first;
  if (file_path != nullptr && ResolvePath(file_path, &first) && handle != nullptr &&
      handle->engineDocument != nullptr) {
    handle->engineDocument->fileSpec = first;
  }
  return result;
}

std::int32_t IsDocumentChangedOrBusy(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  if (handle == nullptr || handle->engineDocument == nullptr) return 0;
  DocStruct* document = handle->engineDocument;
  CSong* song = document->songMemory ? document->songMemory->get() : nullptr;
  if (song != nullptr && document->songMemory->size() > kSmallestSongMemory &&
      song->HasValidIdent() && (song->Byte(song_data::kSongChangeFlags) & kSongUnsaved) != 0) {
    return 2;
  }
  return document->changed != 0 ? 1 : 0;
}

// --- song options ---

void SetSongFlagsA(VRDOCUMENT* handle, std::int32_t a, std::int32_t b) {
  CSong* song = GuardedSong(handle);
  if (song == nullptr) return;
  std::uint8_t v = song->Byte(kSongOptionByte);
  v = static_cast<std::uint8_t>((v & ~0x05) | 0x02);
  if (b != 0) v |= 0x01;
  if (a != 0) v &= static_cast<std::uint8_t>(~0x02);
  song->SetByte(kSongOptionByte, v);
  song->SetByte(kSongOptionMirror, v);
  RefreshSongPointersOf(song);
}

void SetSongFlagB(VRDOCUMENT* handle, bool on) {
  CSong* song = GuardedSong(handle);
  if (song == nullptr) return;
  std::uint8_t v = song->Byte(kSongOptionByte);
  v = on ? static_cast<std::uint8_t>(v | 0x04) : static_cast<std::uint8_t>(v & ~0x04);
  song->SetByte(kSongOptionByte, v);
  song->SetByte(kSongOptionMirror, v);
  RefreshSongPointersOf(song);
}

void SetSongByte324(VRDOCUMENT* handle, std::int32_t value) {
  if (CSong* song = GuardedSong(handle)) song->SetByte(kSongByte324, value > 0 ? 1 : 0);
}

void TouchDocument(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
}

void StoreSongTempo(VRDOCUMENT* handle) {
  if (CSong* song = GuardedSong(handle))
    HostGlobals().StoredSongTempo = static_cast<std::int32_t>(song->Word(song_header::kFixedTempo));
}

std::int32_t StoredSongTempo() {
  return HostGlobals().StoredSongTempo;
}

std::int32_t RunDeferredTempoCommands(VRDOCUMENT* handle) {
  CSong* song = GuardedSong(handle);
  if (song == nullptr) return 0;
  const auto tempo = static_cast<std::int32_t>(song->Word(song_header::kFixedTempo));
  if (tempo > kMaxTempo) return tempo;
  // The deferred tempo commands are the sequencer's; they wait for it.
  if (Engine().SequencerInitDone != 0 && song == Engine().PlayingSong.load()) {
    for (const std::int32_t command : {5, 4, 3}) SendSequencerCommand(command);
  }
  return 0;
}

void RefreshAudioEngineState(VRDOCUMENT* handle) {
  CSongContextGuard guard(handle);
  EngineState& e = Engine();
  if (e.Hooks.RefreshAudioDrivers) e.Hooks.RefreshAudioDrivers();
}

void SetSongByte311Mode(VRDOCUMENT* handle, std::int32_t mode) {
  CSong* song = GuardedSong(handle);
  if (song == nullptr) return;
  std::uint8_t v = song->Byte(kSongByte311);
  if (mode == 1) {
    v &= static_cast<std::uint8_t>(~0x11);
  } else if (mode == 2) {
    v = static_cast<std::uint8_t>((v | 0x01) & ~0x10);
  } else {
    v |= 0x11;
  }
  song->SetByte(kSongByte311, v);
}

void SetEngineByte63760(VRDOCUMENT* handle, std::int32_t value) {
  CSongContextGuard guard(handle);
  HostGlobals().EngineByte63760 = static_cast<std::uint8_t>(value);
}

std::uint8_t EngineByte63760() {
  return HostGlobals().EngineByte63760;
}

std::int32_t SampleEditorCall(std::int32_t, std::intptr_t) {
  return 0;
}

std::int32_t SampleEditorQuery() {
  // No sample editor is present: 0 with a song as without one.
  return 0;
}

}  // namespace pdx
