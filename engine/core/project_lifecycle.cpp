#include "core/project_lifecycle.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_idle.h"
#include "base/engine_state.h"
#include "base/host_application.h"
#include "base/project_services.h"
#include "base/system_log.h"
#include "core/song_data_stream.h"
#include "foundation/notification_center.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

// Bytes of the header that must exist before the identification, the
// relocation base and the used end can be read.
constexpr std::size_t kHeaderReadable = song_header::kCapacityEnd + 4;

CSong* SongOf(const DocStruct* document) {
  if (document == nullptr || document->songMemory == nullptr) return nullptr;
  return document->songMemory->get();
}

// Step 3 of bringing a document to the front: it gets position 0, the
// front one before it 1, all others 2.
void ReorderFrontPositions(DocStruct* front) {
  DocStruct* new_second = nullptr;
  DocStruct* last_second = nullptr;
  for (DocStruct* d = Engine().DocumentListHead; d != nullptr; d = d->next) {
    if (d == front) {
      d->frontOrder = 0;
    } else if (d->frontOrder == 0) {
      d->frontOrder = 1;
      new_second = d;
    } else if (d->frontOrder == 1) {
      d->frontOrder = 2;
      last_second = d;
    } else {
      d->frontOrder = 2;
    }
  }
  if (new_second == nullptr && last_second != nullptr) last_second->frontOrder = 1;
}

// The failure exit of ReadProject: the memory is marked torn down before it
// is freed, so that a stale pointer to it is never taken for a song.
std::int32_t FailRead(DocStruct* document, std::int32_t status) {
  if (document->songMemory != nullptr) {
    if (CSong* song = document->songMemory->get();
        song != nullptr && document->songMemory->size() >= 4) {
      song->SetWord(song_header::kIdent, kSongIdentTornDown);
    }
    document->songMemory->Free();
  }
  document->songMemory.reset();
  return status;
}

// A localized, case-insensitive order of names: letters compare without
// their case (ASCII letters fold; other characters compare by their bytes).
int CompareNames(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto fold = [](unsigned char c) {
      return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    const unsigned char ca = fold(static_cast<unsigned char>(a[i]));
    const unsigned char cb = fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// --- project methods ---

void InstallDocumentMethods(DocStruct* document) {
  if (document == nullptr) return;
  document->activate = &ActivateDocumentSong;
  document->deactivate = nullptr;
  document->newProject = &NewProject;
  document->read = &ReadProject;
  document->close = &CloseProject;
  document->write = &WriteProject;
  document->beforeRead = nullptr;
  document->windowKind = &DocumentWindowKind;
}

std::int32_t NewProject(std::int32_t) {
  DocStruct* document = Engine().CurrentDocument;
  if (document == nullptr) return kNotEnoughMemoryStatus;
  if (document->songMemory == nullptr) document->songMemory = std::make_unique<SongMemory>();
  if (!document->songMemory->Resize(kNewProjectMemory)) {
    DoAlert(1, kNotEnoughMemoryForNewProjectAlert);
    document->songMemory->Free();
    document->songMemory.reset();
    return kNotEnoughMemoryStatus;
  }
  NewProjectData(document->songMemory->get(), document->songMemory->size(), 0);
  AdjustSongMemory();
  if (AfterProjectLoad() == 0) {
    SetDocumentChanged(document, 0);
    BringDocumentToFront(document);
  }
  return 0;
}

std::int32_t ReadProject(std::int32_t) {
  EngineState& e = Engine();
  DocStruct* document = e.CurrentDocument;
  if (document == nullptr) return kUnusableFileStatus;
  std::size_t data_size = 0;
  for (;;) {
    MakeUndoStep(1, 0);
    if (document->songMemory == nullptr) return FailRead(document, kUnusableFileStatus);
    data_size = document->songMemory->size();
    if (document->songMemory->Resize(data_size + kReadProjectExtraRoom)) break;
    if ((DoAlert(1, kMemoryIsShortQuestion) & kAlertButtonMask) != 1)
      return FailRead(document, kNotEnoughMemoryStatus);
    AdjustSongMemory();
  }
  if (data_size <= 3) {
    DoAlert(1, kReadErrorIllegalFormatAlert);
    return FailRead(document, kUnusableFileStatus);
  }
  ReorderFrontPositions(document);
  document->active = 0;
  const SongMemory* before_import = document->songMemory.get();
  const CSong* area_before_import = before_import->get();
  ImportMidiFileIfAny(document);
  SongMemory* memory = document->songMemory.get();
  if (memory == nullptr || memory->get() == nullptr || memory->size() <= kSmallestLoadedMemory) {
    DoAlert(1, kErrorWhileMakingProjectAlert);
    return FailRead(document, kUnusableFileStatus);
  }
  // What the host handed in bounds every check of the load; an imported
  // song is our own and takes its whole memory.
  const bool same_data = memory == before_import && memory->get() == area_before_import;
  e.LoadedDataSize = same_data ? data_size : 0;
  const std::int32_t result = OpenProjectData(memory, memory->size(), 0);
  e.LoadedDataSize = 0;
  if (result != 0) return FailRead(document, result);
  AdjustSongMemory();
  AfterProjectLoad();
  return 0;
}

std::int32_t ActivateDocumentSong(std::int32_t) {
  EngineState& e = Engine();
  DocStruct* document = e.CurrentDocument;
  CSong* song = SongOf(document);
  if (song != nullptr && document->songMemory->size() > kSmallestSongMemory) {
    e.CurrentSong = song;
    if (!song->HasValidIdent()) e.CurrentSong = nullptr;
  } else {
    if (e.PlayingSong.load() != nullptr && e.PlayingSong.load() == e.CurrentSong)
      DetachSequencerSong();
    e.CurrentSong = nullptr;
  }
  song = e.CurrentSong;
  if (song == nullptr) return -1;
  if (static_cast<std::uint16_t>(song->Half(song_data::kFormatVersion)) <= kVersionOldLayout)
    return 0;
  song->Relocate();
  RebuildStaffStyles(0);
  ClearScoreObjectCache();
  SetEngineTextEncoding(song->Word(song_data::kTextEncoding));
  return 0;
}

std::int32_t CloseProject(std::int32_t) {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return 1;
  if (!IsValidSong(song)) {
    e.CurrentSong = nullptr;
    return 1;
  }
  TopSongAudioRelease(song);
  unbuild_memory();
  PostAdjustSongMemory();
  return 1;
}

std::int32_t WriteProject(std::int32_t) {
  PrepareSongData();
  return 0;
}

// --- front order ---

void BringDocumentToFront(DocStruct* document) {
  EngineState& e = Engine();
  CSong* song = SongOf(document);
  if (!ToolkitBusy() && song != nullptr) {
    CSong* front_before = FrontSong();
    if (!(song == front_before && document == e.LastFrontDocument)) {
      e.LastFrontDocument = document;
      ReorderFrontPositions(document);
    }
    MakeTopSong(song);
    SelectEngineDocument(document);
    if (song != front_before) {
      if (CSong* front = FrontSong()) {
        front->SetByte(song_data::kLoadFlags48,
                       static_cast<std::uint8_t>(front->Byte(song_data::kLoadFlags48) | 0x01));
        RefreshSongPointers();
      }
    }
  }
  const HostApplication& app = HostApp();
  if (app.trameloAppManager.newDocumentIsInProgress ||
      app.trameloAppManager.openDocumentIsInProgress) {
    return;
  }
  if (app.currentDocument != nullptr) {
    foundation::Dictionary info;
    info.emplace(std::string(kSongDocumentKey),
                 foundation::Value(static_cast<std::uint64_t>(
                     reinterpret_cast<std::uintptr_t>(app.currentDocument))));
    foundation::NotificationCenter::Default().Post(kCurrentDocumentDidChangeNotification,
                                                   app.sharedDocumentController, std::move(info));
  }
  UpdatePreviewVolume();
}

// --- memory budget ---

std::int32_t GetTrueSongSize(const DocStruct* document) {
  const CSong* song = SongOf(document);
  if (song == nullptr) return 0;
  if (document->songMemory->size() < kHeaderReadable || !song->HasValidIdent()) {
    base::SystemLog(kIllegalProjectLog);
    return 0;
  }
  return static_cast<std::int32_t>(song->Word(song_header::kUsedEnd) -
                                   song->Word(song_header::kRelocationBase) + 100);
}

void AdjustSongMemory() {
  EngineState& e = Engine();
  // Calls still queued would only run the budget again.
  CancelPostedAdjustSongMemory();
  RefreshSongEngineState();
  if (e.CurrentDocument == nullptr || e.DocumentListHead == nullptr) return;
  DocStruct* remembered = e.CurrentDocument;
  CSong* const current = e.CurrentSong;
  MakeTopSong(nullptr);

  std::int64_t total = 0;
  std::int32_t count = 0;
  for (DocStruct* d = e.DocumentListHead; d != nullptr; d = d->next) {
    const std::int32_t size = GetTrueSongSize(d);
    total += size;
    if (size > 0)
      d->songMemory->Resize(static_cast<std::size_t>(size) + kDocumentSpareRoom);
    ++count;
  }
  std::int16_t n = static_cast<std::int16_t>(count);
  if (n < 1) n = 1;
  std::int64_t budget = total + kBudgetMargin;
  if (budget > kBudgetCapLimit) budget = kBudgetCap;
  std::int64_t share = budget / n;
  if (share < kDocumentSpareRoom) share = kDocumentSpareRoom;
  const std::int64_t room = e.SongMemoryRequest == 1
                                ? share + kLargeRoomRequest
                                : std::max<std::int64_t>(share, e.SongMemoryRequest);

  // Growth failures are silent: the document keeps its block.
  for (DocStruct* d = e.DocumentListHead; d != nullptr; d = d->next) {
    if (d->songMemory == nullptr || d->songMemory->get() == nullptr) continue;
    const std::int64_t grow = d == remembered ? room : share;
    d->songMemory->Resize(d->songMemory->size() + static_cast<std::size_t>(grow));
  }
  for (DocStruct* d = e.DocumentListHead; d != nullptr; d = d->next) {
    CSong* song = SongOf(d);
    // A block without a song has nothing to re-base.
    if (song == nullptr || d->songMemory->size() <= kSmallestSongMemory || !song->HasValidIdent())
      continue;
    e.CurrentSong = song;
    song->SetCapacityEnd(song->Area() + d->songMemory->size() - kAllocationTail);
    song->Relocate();
  }
  // Re-basing made each song current in turn; the song that was current
  // stays so (songs never move), also for a document that is not active
  // yet and so is not activated by its selection below.
  e.CurrentSong = current;
  RelocateUndoAndClipboard();
  SelectEngineDocument(nullptr);
  SelectEngineDocument(remembered);
  MakeTopSong(e.CurrentSong);
}

void AdjustSongMemoryFor(std::int32_t request) {
  EngineState& e = Engine();
  e.SongMemoryRequest = request;
  AdjustSongMemory();
  e.SongMemoryRequest = 0;
}

std::int32_t GetSongSaveSize() {
  const CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  std::int64_t size =
      static_cast<std::int64_t>(song->Word(song_header::kUsedEnd)) - kAreaBase + 100;
  const std::int64_t minimum = static_cast<std::int64_t>(song->BoundaryWord(35)) - kAreaBase + 914;
  if (size < minimum) {
    base::SystemLog(kMissingDataAddedLog);
    size = minimum;
  }
  if (size <= static_cast<std::int64_t>(kSongDataMinSize) || size > INT32_MAX) {
    base::SystemLog(kCouldNotSaveLog);
    return 0;
  }
  return static_cast<std::int32_t>(size);
}

// --- change flags ---

void MarkSongChanged(CSong* song) {
  if (!IsValidSong(song)) return;
  const std::uint8_t flags = song->Byte(song_data::kSongChangeFlags);
  if ((flags & (kSongUnsaved | kSongChangedSinceLoad)) == (kSongUnsaved | kSongChangedSinceLoad))
    return;
  EngineState& e = Engine();
  song->SetByte(song_data::kSongChangeFlags, kSongUnsaved | kSongChangedSinceLoad);
  if (e.CurrentDocument != nullptr) SetDocumentChanged(e.CurrentDocument, 1);
  e.SongChangedSignal = 1;
}

void MarkCurrentSongChanged() {
  MarkSongChanged(CurrentSong());
}

void MarkSongSaved(CSong* song) {
  if (!IsValidSong(song)) return;
  const std::uint8_t flags = song->Byte(song_data::kSongChangeFlags);
  if ((flags & kSongUnsaved) == 0) return;
  song->SetByte(song_data::kSongChangeFlags, static_cast<std::uint8_t>(flags & ~kSongUnsaved));
  NotifyDocumentSaved(Engine().CurrentDocument);
}

bool SongHasUnsavedChanges(const DocStruct* document) {
  const CSong* song = SongOf(document);
  if (song == nullptr || document->songMemory->size() < kHeaderReadable) return false;
  return song->HasValidIdent() && (song->Byte(song_data::kSongChangeFlags) & kSongUnsaved) != 0;
}

bool IsValidSong(const CSong* song) {
  if (song == nullptr) return false;
  if (FindDocumentOfSong(song) == nullptr && !IsUndoSongCopy(song)) return false;
  return song->HasValidIdent();
}

DocStruct* FindDocumentOfSong(const CSong* song) {
  for (DocStruct* d = Engine().DocumentListHead; d != nullptr; d = d->next) {
    if (SongOf(d) == song) return d;
  }
  return nullptr;
}

// --- projects by name ---

std::int32_t GetDocumentNameIndex(const DocStruct* document) {
  if (document == nullptr) return 0;
  const std::string name = GetEngineDocumentName(document);
  std::int32_t index = 0;
  for (const DocStruct* d = Engine().DocumentListHead; d != nullptr; d = d->next) {
    if (CompareNames(GetEngineDocumentName(d), name) < 0) ++index;
  }
  return index;
}

void SelectDocumentByNameIndex(std::int32_t index) {
  EngineState& e = Engine();
  for (DocStruct* d = e.DocumentListHead; d != nullptr; d = d->next) {
    if (GetDocumentNameIndex(d) != index) continue;
    if (d != e.CurrentDocument && d->hostDocument != nullptr && d->hostDocument->showWindows)
      d->hostDocument->showWindows();
    return;
  }
}

std::int32_t SelectProjectCommand(std::int32_t argument) {
  const std::int32_t current = GetDocumentNameIndex(Engine().CurrentDocument);
  if (argument == 0) {
    SelectDocumentByNameIndex(current - 1);
  } else if (argument == 1) {
    SelectDocumentByNameIndex(current + 1);
  } else if (argument >= 21) {
    SelectDocumentByNameIndex(argument - 21);
  }
  return 0;
}

std::int16_t ForEachSong(const std::function<std::int32_t(void*)>& function, void* argument) {
  EngineState& e = Engine();
  DocStruct* remembered = e.CurrentDocument;
  std::int16_t sum = 0;
  for (DocStruct* d = e.DocumentListHead; d != nullptr;) {
    DocStruct* next = d->next;
    if (d != e.CurrentDocument) SelectEngineDocument(d);
    const std::int32_t result = function(argument);
    if (result < 0) break;
    sum = static_cast<std::int16_t>(sum + result);
    d = next;
  }
  if (e.CurrentDocument != remembered) SelectEngineDocument(remembered);
  return sum;
}

namespace {
constexpr const char* kScoreSongImportAlert =
    "[1][Can\\U2019t import Scorvel SL songs into ^P.][Cancel]";
constexpr std::uint16_t kScoreSongMark = 15262;
}  // namespace

std::int32_t ImportMidiFileIfAny(DocStruct* document) {
  if (const auto& hook = Engine().Hooks.Project.ImportMidiFileIfAny) return hook(document);
  if (document == nullptr || document->songMemory == nullptr) return 0;
  const SongMemory& memory = *document->songMemory;
  if (memory.data() == nullptr || memory.size() < 4) return 0;
  // Without the Standard MIDI File import a file stays as it is.
  if (std::memcmp(memory.data(), "MThd", 4) == 0) return 3;
  if (base::LoadBE16(memory.data()) == kScoreSongMark) DoAlert(1, kScoreSongImportAlert);
  return 0;
}

namespace {
// The deferred call's trampoline.
std::intptr_t CallAdjustSongMemory(std::uintptr_t, std::uintptr_t, std::uintptr_t) {
  AdjustSongMemory();
  return 0;
}
}  // namespace

void PostAdjustSongMemory() {
  PostDeferredCall(&CallAdjustSongMemory);
}

void CancelPostedAdjustSongMemory() {
  CancelDeferredCalls(&CallAdjustSongMemory, 0);
}

}  // namespace pdx
