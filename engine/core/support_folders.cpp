#include "core/support_folders.h"

#include <cstring>
#include <filesystem>

#include "base/endian.h"
#include "base/engine_state.h"
#include "core/engine_documents.h"
#include "song/song.h"
#include "song/song_memory.h"
#include "toolbox/files.h"

namespace pdx {

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kFolderPart = RegisterEngineStatePart(+[] { FolderGlobals(); });
}  // namespace

FolderState& FolderGlobals() {
  EngineState& e = Engine();
  if (!e.Folders) {
    CheckEngineStatePartUse("support folders");
    e.Folders = std::make_shared<FolderState>();
  }
  return *e.Folders;
}

namespace {

namespace fs = std::filesystem;

FSSpec FolderSpec(std::int16_t volume, std::int32_t directory) {
  FSSpec spec;
  std::memset(&spec, 0, sizeof spec);
  spec.vRefNum = volume;
  spec.parID = directory;
  return spec;
}

bool SetName(FSSpec* spec, const char* name) {
  return toolbox::SetPascalName(spec->name, name != nullptr ? name : "");
}

// Where a settings location lies: a folder of a domain and its subfolder.
struct LocationSource {
  const char* name;
  std::int16_t kind;
  SInt16 domain;
  OSType type;
  const char* subfolder;
  bool create;
};

constexpr LocationSource kLocationSources[] = {
    {"User", kFolderUserSettings, kUserDomain, kApplicationSupportFolderType, "Corlo", true},
    {"Factory", kFolderFactorySettings, kLocalDomain, kApplicationSupportFolderType, "Corlo", true},
    {"Tarnwell", kFolderUserTarnwell, kUserDomain, kApplicationSupportFolderType, "Tarnwell",
     false},
    {"Tarnwell", kFolderLocalTarnwell, kLocalDomain, kApplicationSupportFolderType, "Tarnwell",
     false},
    {"Corlo 6 Series", kFolderSeriesApplications, kLocalDomain, kApplicationsFolderType,
     "Corlo 6 Series", false},
    {"Bramwick", kFolderBramwick, kLocalDomain, kApplicationSupportFolderType, "Bramwick", false},
};

void BuildLocations(SupportFolderState& state) {
  state.LocationsBuilt = true;
  std::size_t i = 0;
  for (const LocationSource& src : kLocationSources) {
    SettingsLocation& entry = state.Locations[i++];
    entry.name = src.name;
    entry.kind = src.kind;
    entry.volume = 0;
    entry.directory = 0;
    SInt16 volume = 0;
    SInt32 directory = 0;
    // The user's and the factory settings folders are made when missing;
    // the others are only found.
    if (FindFolder(src.domain, src.type, src.create ? kCreateFolder : kDontCreateFolder, &volume,
                   &directory) != noErr)
      continue;
    if (src.create) {
      FSSpec folder = FolderSpec(volume, directory);
      if (EnterOrCreateFolder(&folder, src.subfolder) != noErr) continue;
      entry.volume = folder.vRefNum;
      entry.directory = folder.parID;
    } else {
      std::int32_t sub = 0;
      if (ResolveFolderDirID(volume, directory, src.subfolder, &sub) != noErr) continue;
      entry.volume = volume;
      entry.directory = sub;
    }
  }
  state.Locations[i] = SettingsLocation{};
}

SupportFolderState& Folders() {
  SupportFolderState& state = FolderGlobals().SupportFolders;
  if (!state.LocationsBuilt) BuildLocations(state);
  return state;
}

// How the kinds outside the list resolve.
struct KindSource {
  std::int16_t kind;
  SInt16 domain;
  OSType type;
  bool create;
  const char* subfolder;
  const char* second;
};

constexpr KindSource kKindSources[] = {
    {kFolderUserMusic, kUserDomain, kMusicDocumentsFolderType, true, "Corlo", nullptr},
    {8, kUserDomain, kPreferencesFolderType, true, nullptr, nullptr},
    {9, kUserDomain, kPreferencesFolderType, true, nullptr, nullptr},
    {10, kUserDomain, kPreferencesFolderType, true, nullptr, nullptr},
    {kFolderMovies, kUserDomain, kMovieDocumentsFolderType, true, nullptr, nullptr},
    {kFolderApplications, kSystemDomain, kApplicationsFolderType, false, nullptr, nullptr},
    {kFolderLocalSupport, kLocalDomain, kApplicationSupportFolderType, false, nullptr, nullptr},
    {kFolderLocalCorlo, kLocalDomain, kApplicationSupportFolderType, true, "Corlo", nullptr},
    {kFolderUserCorlo, kUserDomain, kApplicationSupportFolderType, true, "Corlo", nullptr},
    {kFolderCaches, kUserDomain, kCachedDataFolderType, true, "Corlo", nullptr},
    {kFolderLocalPresets, kLocalDomain, kAudioPresetsFolderType, true, nullptr, nullptr},
    {kFolderUserPresets, kUserDomain, kAudioPresetsFolderType, true, nullptr, nullptr},
    {kFolderFactorySamples, kLocalDomain, kApplicationSupportFolderType, true, "Corlo",
     "Quillex Factory Samples"},
};

// The stored specification of the movie record.
FSSpec RecordSpec(const std::uint8_t* record) {
  FSSpec spec;
  spec.vRefNum = base::LoadBES16(record + movie_record::kVolume);
  spec.parID = base::LoadBES32(record + movie_record::kDirectory);
  std::memcpy(spec.name, record + movie_record::kName, sizeof spec.name);
  return spec;
}

void StoreRecordLocation(std::uint8_t* record, std::int16_t volume, std::int32_t directory) {
  base::StoreBES16(record + movie_record::kVolume, volume);
  base::StoreBES32(record + movie_record::kDirectory, directory);
}

void StoreRecordSpec(std::uint8_t* record, const FSSpec& spec) {
  StoreRecordLocation(record, spec.vRefNum, spec.parID);
  std::memcpy(record + movie_record::kName, spec.name, sizeof spec.name);
}

}  // namespace

// --- folder services ---

OSErr EnterOrCreateFolder(FSSpec* folder, const char* name) {
  if (folder == nullptr || name == nullptr) return paramErr;
  FSSpec sub = FolderSpec(folder->vRefNum, folder->parID);
  if (!SetName(&sub, name)) return bdNamErr;
  fs::path path;
  if (const OSErr err = toolbox::SpecPath(sub, &path); err != noErr) return err;
  std::error_code ec;
  SInt32 directory = 0;
  if (fs::is_directory(path, ec)) {
    directory = static_cast<SInt32>(toolbox::CatalogIdForPath(path));
  } else if (const OSErr err = FSpDirCreate(&sub, 0, &directory); err != noErr) {
    return err;
  }
  *folder = FolderSpec(sub.vRefNum == 0 ? kRootVolumeRefNum : sub.vRefNum, directory);
  return noErr;
}

OSErr ResolveFolderDirID(std::int16_t volume, std::int32_t directory, const char* name,
                         std::int32_t* sub_directory) {
  FSSpec sub = FolderSpec(volume, directory);
  if (!SetName(&sub, name)) return bdNamErr;
  fs::path path;
  if (const OSErr err = toolbox::SpecPath(sub, &path); err != noErr) return err;
  std::error_code ec;
  if (!fs::exists(path, ec)) return fnfErr;
  if (!fs::is_directory(path, ec)) return dirNFErr;
  if (sub_directory != nullptr)
    *sub_directory = static_cast<std::int32_t>(toolbox::CatalogIdForPath(path));
  return noErr;
}

bool LocateFileNearSong(FSSpec* folder) {
  const DocStruct* document = CurrentEngineDocument();
  if (document == nullptr || document->fileSpec.parID == 0) return false;
  const FSSpec spec = FolderSpec(document->fileSpec.vRefNum, document->fileSpec.parID);
  fs::path path;
  if (toolbox::SpecPath(spec, &path) != noErr) return false;
  if (folder != nullptr) *folder = spec;
  return true;
}

// --- kinds and locations ---

SettingsLocation* SettingsLocations() {
  return Folders().Locations.data();
}

SettingsLocation* FindLocation(std::int16_t kind) {
  for (SettingsLocation* e = SettingsLocations(); e->name != nullptr || e->kind != kFolderListEnd;
       ++e) {
    if (e->kind == kind) return e;
  }
  return nullptr;
}

SettingsLocation* NextLocation(const SettingsLocation* entry, bool kind4_run) {
  if (entry == nullptr || (entry->name == nullptr && entry->kind == kFolderListEnd)) return nullptr;
  auto* e = const_cast<SettingsLocation*>(entry);
  const bool in_run = e->kind == kFolderBramwick;
  ++e;
  if (kind4_run) {
    if (in_run)
      while (e->name != nullptr && e->kind == kFolderBramwick) ++e;
  } else {
    while (e->name != nullptr && e->kind == kFolderBramwick) ++e;
  }
  return e->name == nullptr ? nullptr : e;
}

OSErr LocationFolderSpec(const SettingsLocation* entry, FSSpec* out) {
  if (entry == nullptr || out == nullptr) return paramErr;
  *out = FolderSpec(entry->volume, entry->directory);
  return entry->volume == 0 || entry->directory == 0 ? dirNFErr : noErr;
}

OSErr GetSupportFolder(FSSpec* out, std::int16_t kind) {
  if (out == nullptr) return paramErr;
  if (kind >= 1 && kind <= 6) {
    if (const SettingsLocation* entry = FindLocation(kind)) return LocationFolderSpec(entry, out);
  }
  out->name[0] = 0;
  if (kind == kFolderTemp || kind == kFolderUndo) {
    const SettingsLocation* base = FindLocation(kFolderUserSettings);
    if (base == nullptr || LocationFolderSpec(base, out) != noErr) return dirNFErr;
    return EnterOrCreateFolder(out, kind == kFolderTemp ? "Temp" : "Undo");
  }
  for (const KindSource& src : kKindSources) {
    if (src.kind != kind) continue;
    SInt16 volume = 0;
    SInt32 directory = 0;
    const OSErr err = FindFolder(
        src.domain, src.type, src.create ? kCreateFolder : kDontCreateFolder, &volume, &directory);
    if (err != noErr) return err;
    *out = FolderSpec(volume, directory);
    if (src.subfolder == nullptr) return noErr;
    OSErr result = EnterOrCreateFolder(out, src.subfolder);
    if (result == noErr && src.second != nullptr) result = EnterOrCreateFolder(out, src.second);
    return result;
  }
  return dirNFErr;
}

std::string MakeFullPath(const FSSpec& spec) {
  fs::path path;
  if (toolbox::SpecPath(spec, &path) != noErr) return {};
  std::string s = path.string();
  std::error_code ec;
  if (fs::is_directory(path, ec) && (s.empty() || s.back() != '/')) s += '/';
  return s;
}

std::int32_t IsInSupportFolder(const FSSpec& file, std::int16_t kind) {
  FSSpec folder;
  if (GetSupportFolder(&folder, kind) != noErr) return 0;
  const std::string file_path = MakeFullPath(file);
  if (file_path.empty()) return 0;
  auto inside = [&file_path](const FSSpec& f) {
    const std::string folder_path = MakeFullPath(f);
    return !folder_path.empty() && file_path.rfind(folder_path, 0) == 0;
  };
  if (inside(folder)) return 1;
  if (kind != kFolderBramwick) return 0;
  // Further locations of a run of kind-4 entries.
  const SettingsLocation* e = FindLocation(kFolderBramwick);
  for (++e; e != nullptr && e->name != nullptr && e->kind == kFolderBramwick; ++e) {
    FSSpec other;
    if (LocationFolderSpec(e, &other) == noErr && inside(other)) return 1;
  }
  return 0;
}

// --- project folders and paths ---

OSErr GetProjectSubfolder(FSSpec* out, std::int32_t number) {
  static constexpr const char* kSubfolders[] = {nullptr, "Impulse Responses", "Pulsovar Samples",
                                                "Bounces", "Sampler Instruments"};
  FSSpec folder;
  if (!LocateFileNearSong(&folder)) return fnfErr;
  if (number < 0 || number > 4) return kUnknownProjectSubfolder;
  if (out == nullptr) return paramErr;
  *out = folder;
  if (number == 0) return noErr;
  return EnterOrCreateFolder(out, kSubfolders[number]);
}

std::int32_t FindInProjectFolder(FSSpec* spec, const char* subfolder) {
  if (spec == nullptr) return 0;
  FSSpec folder;
  if (!LocateFileNearSong(&folder)) return 0;
  FSSpec probe;
  if (FSMakeFSSpec(folder.vRefNum, folder.parID, spec->name, &probe) == noErr) {
    spec->vRefNum = probe.vRefNum;
    spec->parID = probe.parID;
    return 1;
  }
  std::int32_t sub = 0;
  if (subfolder == nullptr ||
      ResolveFolderDirID(folder.vRefNum, folder.parID, subfolder, &sub) != noErr)
    return 0;
  if (FSMakeFSSpec(folder.vRefNum, sub, spec->name, &probe) != noErr) return 0;
  spec->vRefNum = probe.vRefNum;
  spec->parID = probe.parID;
  return 1;
}

std::int32_t FSSpecFromPath(const std::string* path, FSSpec* out) {
  if (path == nullptr || out == nullptr || path->size() >= 1024) return 0;
  FSRef ref;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path->c_str()), &ref, nullptr) != noErr)
    return 0;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, out, nullptr) == noErr ? 1 : 0;
}

std::int32_t PathFromFSSpec(std::string* out, const FSSpec& spec) {
  if (out == nullptr) return 0;
  FSRef ref;
  if (FSpMakeFSRef(&spec, &ref) != noErr) return 0;
  UInt8 buffer[512];
  if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr) return 0;
  *out = reinterpret_cast<const char*>(buffer);
  return 1;
}

// --- the song's movie file ---

std::uint8_t* MovieRecord(CSong* song) {
  if (song == nullptr) song = CurrentSong();
  if (song == nullptr) return nullptr;
  std::uint32_t size = 0;
  std::uint8_t* block = song->GetConfigObject(kMovieRecordRef, &size);
  // A block too small for the record is treated as none.
  if (block == nullptr || block == song->Sentinel() || size < kMovieRecordBlockSize) return nullptr;
  return block + 2;
}

std::uint8_t* GetMovieRecordCreate() {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  if (std::uint8_t* record = MovieRecord(song)) return record;
  std::uint8_t* block = song->ReplaceConfigObject(kMovieRecordRef, kMovieRecordBlockSize);
  if (block == nullptr || block == song->Sentinel()) return nullptr;
  std::memset(block + 2, 0, kMovieRecordBlockSize - 2);
  std::uint8_t* record = MovieRecord(song);
  if (record != nullptr) record[movie_record::kFlag] = 0;
  return record;
}

std::int32_t HasMovieFile(CSong* song) {
  const std::uint8_t* record = MovieRecord(song);
  return record != nullptr && record[movie_record::kName] != 0 ? 1 : 0;
}

void ClearMovieFile(CSong* song) {
  if (std::uint8_t* record = MovieRecord(song)) record[movie_record::kName] = 0;
}

std::int32_t SetMovieFileFromFSSpec(const FSSpec* spec) {
  if (spec == nullptr) return 0;
  std::uint8_t* record = GetMovieRecordCreate();
  if (record == nullptr) return 0;
  StoreRecordSpec(record, *spec);
  return 1;
}

std::int32_t SetMovieFileFromFSRef(const FSRef* ref) {
  if (ref == nullptr) return 0;
  FSSpec spec;
  if (FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr) return 0;
  return SetMovieFileFromFSSpec(&spec);
}

std::int32_t ResolveMovieFile(FSRef* out) {
  std::uint8_t* record = MovieRecord(nullptr);
  if (record == nullptr || record[movie_record::kName] == 0) return 0;
  FSRef ref;
  const FSSpec stored = RecordSpec(record);
  if (FSpMakeFSRef(&stored, &ref) == noErr) {
    if (out != nullptr) *out = ref;
    return 1;
  }
  bool found = false;
  // Every mounted volume, with the stored folder and name.
  for (SInt16 index = 1;; ++index) {
    HParamBlockRec pb{};
    pb.volumeParam.ioVolIndex = index;
    if (PBHGetVInfoSync(&pb) != noErr) break;
    FSSpec probe;
    if (FSMakeFSSpec(pb.volumeParam.ioVRefNum, stored.parID, stored.name, &probe) == noErr) {
      base::StoreBES16(record + movie_record::kVolume, pb.volumeParam.ioVRefNum);
      found = true;
      break;
    }
  }
  if (!found) {
    // The song's folder, then its "Movie Files" and "Audio Files".
    FSSpec folder;
    if (!LocateFileNearSong(&folder)) return 0;
    FSSpec probe;
    FSSpec near = stored;
    if (FSMakeFSSpec(folder.vRefNum, folder.parID, stored.name, &probe) == noErr) {
      StoreRecordLocation(record, folder.vRefNum, folder.parID);
    } else if (FindInProjectFolder(&near, "Movie Files") != 0 ||
               FindInProjectFolder(&near, "Audio Files") != 0) {
      StoreRecordLocation(record, near.vRefNum, near.parID);
    } else {
      StoreRecordLocation(record, folder.vRefNum, folder.parID);
    }
  }
  const FSSpec now = RecordSpec(record);
  if (FSpMakeFSRef(&now, &ref) != noErr) return 0;
  if (out != nullptr) *out = ref;
  return 1;
}

std::int32_t ResolveMovieFileSpec(FSSpec* out) {
  FSRef ref;
  if (ResolveMovieFile(&ref) == 0) return 0;
  FSSpec spec;
  if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr) return 0;
  if (out != nullptr) *out = spec;
  return 1;
}

std::optional<std::string> MovieFileName() {
  FSRef ref;
  if (ResolveMovieFile(&ref) == 0) return std::nullopt;
  const auto path = toolbox::RefPath(ref);
  if (!path) return std::nullopt;
  return path->filename().string();
}

float GetMovieFixedValue() {
  const std::uint8_t* record = MovieRecord(nullptr);
  if (record == nullptr) return 0.0f;
  return static_cast<float>(base::LoadBES16(record + movie_record::kFixedValue)) / 256.0f;
}

void SetMovieFixedValue(float value) {
  std::uint8_t* record = MovieRecord(nullptr);
  if (record == nullptr) return;
  // Stored as 8.8 fixed point; values beyond its range are held at its ends.
  float scaled = value * 256.0f;
  if (!(scaled > -32768.0f)) scaled = -32768.0f;  // NaN too
  if (scaled > 32767.0f) scaled = 32767.0f;
  base::StoreBES16(record + movie_record::kFixedValue, static_cast<std::int16_t>(scaled));
}

}  // namespace pdx
