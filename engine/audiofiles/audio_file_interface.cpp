#include "audiofiles/audio_file_interface.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "audiofiles/audio_file_converter.h"
#include "audiofiles/audio_file_object.h"
#include "audiofiles/data_source.h"
#include "audiofiles/file_use_guard.h"
#include "audiofiles/format_registry.h"
#include "audiofiles/stream_manager.h"
#include "audiofiles/streaming_preferences.h"
#include "toolbox/files.h"

namespace pdx {
namespace {

std::atomic<bool> g_mp3_estimates{false};
std::atomic<bool> g_monitor{false};
std::atomic<std::int64_t> g_last_sync{0};
std::mutex g_streaming_mutex;
thread_local AudioFileThreadRole t_role = AudioFileThreadRole::kOther;

// The monitor hook of the streaming trace: no monitor is installed, so it
// reports 0 and the monitor flag stays clear.
bool StreamingMonitorHook() { return FlushStreamTrace() != 0; }

OSStatus StatusOf(const std::exception_ptr&) { return afstatus::kUnspecified; }

template <typename Fn>
OSStatus Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    return StatusOf(std::current_exception());
  }
}

FeederPool* PoolA() {
  StreamManager* m = StreamManagerInstance();
  return m ? m->pool_a() : nullptr;
}
FeederPool* PoolB() {
  StreamManager* m = StreamManagerInstance();
  return m ? m->pool_b() : nullptr;
}

// Two converters over one file; null when either cannot be made.
AudioFileRef* NewHandle() {
  auto* ref = new (std::nothrow) AudioFileRef;
  if (!ref) return nullptr;
  ref->converters[0] = new (std::nothrow) AudioFileConverter;
  ref->converters[1] = new (std::nothrow) AudioFileConverter;
  if (!ref->converters[0] || !ref->converters[1]) {
    delete ref->converters[0];
    delete ref->converters[1];
    delete ref;
    return nullptr;
  }
  ref->count = 2;
  return ref;
}

void DeleteHandle(AudioFileRef* ref) {
  if (!ref) return;
  delete ref->converters[0];
  delete ref->converters[1];
  ref->count = 0;
  delete ref;
}

AudioFileFormatBase* HandleFile(AudioFileRef* ref) {
  return ref && ref->converters[0] ? ref->converters[0]->file() : nullptr;
}

// Binds both converters; on failure the handle is freed (not the file).
OSStatus BindHandle(AudioFileRef* ref, AudioFileFormatBase* file, bool for_writing,
                    const AudioStreamBasicDescription* client_format,
                    const AudioChannelLayout* layout, bool layout_is_client) {
  FeederPool* pools[2] = {PoolA(), PoolB()};
  for (int i = 0; i < 2; ++i) {
    AudioFileConverter* c = ref->converters[i];
    c->BindFile(file, for_writing, pools[i]);
    if (client_format) c->SetClientFormat(*client_format);
    if (layout) {
      if (layout_is_client) {
        c->SetClientFormat(c->client_format_set() ? c->client_format() : c->file_format(), layout);
      } else {
        c->SetFileChannelLayout(ChannelLayoutHolder(layout));
      }
    }
  }
  return 0;
}

OSStatus SpecToPath(const FSSpec* spec, std::string* out) {
  std::filesystem::path path;
  const OSErr err = toolbox::SpecPath(*spec, &path);
  if (err != 0) return err;
  std::string s = path.string();
  if (s.size() >= 1024) return afstatus::kParam;
  *out = std::move(s);
  return 0;
}

AudioStreamBasicDescription CreationFormat(const AudioStreamBasicDescription* format) {
  AudioStreamBasicDescription copy = *format;
  if (copy.mFormatID == kFormatLinearPCM && copy.mChannelsPerFrame == 1) {
    copy.mFormatFlags &= ~fmtflag::kNonInterleaved;
  }
  return copy;
}

// A thread that must never block on a feeder: the audio thread, the
// feeder and deferred-read threads, and any thread on a real-time policy.
bool MayBlock() {
  if (t_role != AudioFileThreadRole::kOther) return false;
  int policy = SCHED_OTHER;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
      (policy == SCHED_FIFO || policy == SCHED_RR)) {
    return false;
  }
  return true;
}

template <typename T>
OSStatus PutPointer(std::uint32_t* io_size, void* out, T* pointer) {
  if (*io_size != sizeof(void*)) return afstatus::kBadPropertySize;
  std::memcpy(out, &pointer, sizeof pointer);
  return 0;
}

OSStatus CopyU32List(const std::vector<std::uint32_t>& list, std::uint32_t* io_size, void* out) {
  const std::size_t fit = std::min<std::size_t>(list.size(), *io_size / 4);
  std::memcpy(out, list.data(), fit * 4);
  *io_size = static_cast<std::uint32_t>(list.size() * 4);
  return 0;
}

std::vector<std::uint32_t> AllCatalogTypes() {
  std::vector<std::uint32_t> all;
  for (const auto& [type, d] : GetFormatRegistry()->formats()) {
    std::uint32_t size = 0;
    if (d->GetCatalogTypes(&size, nullptr) != 0 || size == 0) continue;
    std::vector<std::uint32_t> types(size / 4);
    if (d->GetCatalogTypes(&size, types.data()) != 0) continue;
    for (std::uint32_t t : types) {
      if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);
    }
  }
  return all;
}

std::vector<std::uint32_t> TypesWhere(bool writable) {
  std::vector<std::uint32_t> list;
  for (const auto& [type, d] : GetFormatRegistry()->formats()) {
    if (writable ? d->CanWrite() : d->CanRead()) list.push_back(type);
  }
  return list;
}

}  // namespace

void SetAudioFileThreadRole(AudioFileThreadRole role) { t_role = role; }
AudioFileThreadRole CurrentAudioFileThreadRole() { return t_role; }
bool Mp3EstimatesAllowed() { return g_mp3_estimates.load(); }

// --- handle entries ---

namespace {

// Hands an opened or created file out under a new handle, which owns it
// from then on. kMemFull, with the file still the caller's, when no handle
// can be had; a failed binding throws on, with the handle gone.
OSStatus HandOut(AudioFileFormatBase* file, bool writable,
                 const AudioStreamBasicDescription* client_format,
                 const AudioChannelLayout* layout, bool client, AudioFileRef** out_ref) {
  AudioFileRef* ref = NewHandle();
  if (!ref) return afstatus::kMemFull;
  try {
    BindHandle(ref, file, writable, client_format, layout, client);
  } catch (...) {
    DeleteHandle(ref);
    throw;
  }
  *out_ref = ref;
  return 0;
}

}  // namespace

OSStatus AudioFileRefOpenAtPath(const char* path, std::uint32_t reserved, std::uint8_t permissions,
                                std::uint32_t type_hint,
                                const AudioStreamBasicDescription* client_format,
                                const AudioChannelLayout* client_layout, AudioFileRef** out_ref) {
  if (!path || !out_ref) return afstatus::kParam;
  AudioFileFormatBase* file = nullptr;
  try {
    const int probe = ::open(path, O_RDONLY | O_CLOEXEC);
    if (probe < 0) return ErrnoStatus(errno);
    AudioFileFormatDescriptor* format = ChooseFormatForFile(GetFormatRegistry(), path, type_hint, probe);
    ::close(probe);
    if (!format) return afstatus::kUnsupportedFileType;
    file = format->NewFileObject();
    if (!file) return afstatus::kUnsupportedFileType;
    if (client_format) file->SetDataFormat(client_format);
    OSStatus st = file->OpenAtPath(path, reserved, permissions);
    if (st != 0) {
      delete file;
      *out_ref = nullptr;
      return st;
    }
    if (HandOut(file, false, client_format, client_layout, true, out_ref) != 0) {
      delete file;
      *out_ref = nullptr;
      return afstatus::kMemFull;
    }
    return 0;
  } catch (const AudioFileStatusError& e) {
    delete file;
    *out_ref = nullptr;
    return e.status;
  } catch (const CAXException& e) {
    delete file;
    *out_ref = nullptr;
    return e.status();
  } catch (...) {
    delete file;
    *out_ref = nullptr;
    return afstatus::kUnspecified;
  }
}

OSStatus AudioFileRefOpenBySpec(const FSSpec* file_spec, std::uint32_t reserved,
                                std::uint8_t permissions, std::uint32_t type_hint,
                                const AudioStreamBasicDescription* client_format,
                                const AudioChannelLayout* client_layout, AudioFileRef** out_ref) {
  if (!file_spec || !out_ref) return afstatus::kParam;
  std::string path;
  const OSStatus st = SpecToPath(file_spec, &path);
  if (st != 0) return st;
  return AudioFileRefOpenAtPath(path.c_str(), reserved, permissions, type_hint, client_format,
                                client_layout, out_ref);
}

OSStatus AudioFileRefCreateAtPath(const char* path, std::uint32_t reserved, std::uint8_t permissions,
                                  std::uint32_t file_type, const AudioStreamBasicDescription* format,
                                  const AudioChannelLayout* layout, AudioFileRef** out_ref) {
  if (!path || !format || !out_ref) return afstatus::kParam;
  AudioFileFormatBase* file = nullptr;
  try {
    AudioFileFormatDescriptor* d = FindFormatByType(GetFormatRegistry(), file_type);
    if (!d) return afstatus::kUnsupportedFileType;
    file = d->NewFileObject();
    if (!file) return afstatus::kMemFull;
    const AudioStreamBasicDescription copy = CreationFormat(format);
    OSStatus st = file->CheckedCreate(path, &copy, reserved, permissions);
    if (st != 0) {
      delete file;
      return st;
    }
    if (HandOut(file, permissions > 0, nullptr, layout, false, out_ref) != 0) {
      delete file;
      *out_ref = nullptr;
      return afstatus::kMemFull;
    }
    return 0;
  } catch (const AudioFileStatusError& e) {
    delete file;
    return e.status;
  } catch (...) {
    delete file;
    return afstatus::kUnspecified;
  }
}

OSStatus AudioFileRefCreateInFolder(const FSSpec* folder_spec, const char* name,
                                    std::uint32_t reserved, std::uint8_t permissions,
                                    std::uint32_t file_type, const AudioStreamBasicDescription* format,
                                    const AudioChannelLayout* layout, FSSpec* out_file_spec,
                                    AudioFileRef** out_ref) {
  if (!folder_spec || !name || !format || !out_ref) return afstatus::kParam;
  std::string folder;
  OSStatus st = SpecToPath(folder_spec, &folder);
  if (st != 0) return st;
  const std::string path = folder + "/" + name;
  if (path.size() >= 1024) return afstatus::kParam;
  st = AudioFileRefCreateAtPath(path.c_str(), reserved, permissions, file_type, format, layout, out_ref);
  if (st != 0) return st;
  if (out_file_spec) {
    st = toolbox::PathToSpec(path, out_file_spec);
    if (st != 0) {
      AudioFileRefClose(*out_ref);
      *out_ref = nullptr;
      *out_file_spec = FSSpec{};
      return st;
    }
  }
  return 0;
}

OSStatus AudioFileRefInitializeBySpec(const FSSpec* file_spec, std::uint32_t reserved,
                                      std::uint8_t permissions, std::uint32_t file_type,
                                      const AudioStreamBasicDescription* format,
                                      const AudioChannelLayout*, AudioFileRef** out_ref) {
  if (!file_spec || !format || !out_ref) return afstatus::kParam;
  AudioFileFormatBase* file = nullptr;
  try {
    std::string path;
    OSStatus st = SpecToPath(file_spec, &path);
    if (st != 0) return st;
    AudioFileFormatDescriptor* d = FindFormatByType(GetFormatRegistry(), file_type);
    if (!d) return afstatus::kUnsupportedFileType;
    file = d->NewFileObject();
    if (!file) return afstatus::kMemFull;
    const AudioStreamBasicDescription copy = CreationFormat(format);
    st = file->InitializeAtPath(path.c_str(), &copy, reserved, permissions);
    if (st != 0) {
      delete file;
      *out_ref = nullptr;
      return st;
    }
    if (HandOut(file, false, nullptr, nullptr, false, out_ref) != 0) {
      delete file;
      *out_ref = nullptr;
      return afstatus::kMemFull;
    }
    return 0;
  } catch (const AudioFileStatusError& e) {
    delete file;
    *out_ref = nullptr;
    return e.status;
  } catch (...) {
    delete file;
    *out_ref = nullptr;
    return afstatus::kUnspecified;
  }
}

OSStatus AudioFileRefClose(AudioFileRef* ref) {
  if (!ref) return afstatus::kParam;
  AudioFileFormatBase* file = HandleFile(ref);
  if (!file) {
    DeleteHandle(ref);
    return 0;
  }
  // Reads already handed to a feeder finish first.
  for (auto* c : ref->converters) c->WaitIdle();
  if (!BeginFileClose(file)) return afstatus::kFileNotOpen;
  OSStatus result = 0;
  for (auto* c : ref->converters) {
    try {
      c->Release();
    } catch (const CAXException& e) {
      if (result == 0) result = afstatus::kUnspecified;
    } catch (...) {
      if (result == 0) result = afstatus::kUnspecified;
    }
  }
  try {
    file->FlushSizesIfDirty();
    file->CloseFile();
  } catch (...) {
    if (result == 0) result = afstatus::kUnspecified;
  }
  EndFileUse(file);
  delete file;
  DeleteHandle(ref);
  return result;
}

OSStatus AudioFileRefRead(AudioFileRef* ref, AudioFileRequest* request) {
  if (!ref || !request || !ref->converters[0] || !ref->converters[1]) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    FeederPool* pool = PoolA();
    if (request->completion) {
      if (!pool) return -1;
      ref->converters[0]->BeginRequest();
      const OSStatus st = pool->Enqueue(ref->converters[0], *request);
      if (st != 0) ref->converters[0]->EndRequest();
      return st;
    }
    if (!MayBlock()) return afstatus::kParam;
    AudioFileConverter* c = ref->converters[1];
    request->completion = &AudioFileConverter::WakeSyncReader;
    request->completionRefcon = c;
    c->PrepareSyncWait();
    OSStatus st = 0;
    c->BeginRequest();
    if (pool) {
      st = pool->Enqueue(c, *request);
      if (st != 0) c->EndRequest();
    } else {
      // Streaming is not running: the caller's own thread serves the read.
      ServeFeederRequest(c, request);
    }
    if (st == 0) c->WaitSync();
    request->completion = nullptr;
    request->completionRefcon = nullptr;
    if (st != 0) return st;
    request->status = static_cast<std::uint32_t>(c->last_status());
    request->actualCount = c->frames_done();
    return c->last_status();
  });
}

OSStatus AudioFileRefWrite(AudioFileRef* ref, AudioFileRequest* request) {
  if (!ref || !request || request->completion || !ref->converters[1]) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    ref->converters[1]->WriteFrames(request);
    request->actualCount = ref->converters[1]->frames_done();
    return 0;
  });
}

OSStatus AudioFileRefGetProperty(AudioFileRef* ref, std::uint32_t id, std::uint32_t* io_size,
                                 void* out) {
  if (!ref || !io_size || !out || !ref->converters[0]) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    if (id == Fcc("acnv")) {
      if (*io_size == sizeof(void*)) {
        AudioConverterRef c = ref->converters[0]->converter();
        std::memcpy(out, &c, sizeof c);
      }
      return 0;
    }
    return FileObjectGetProperty(ref->converters[0]->file(), id, io_size, out);
  });
}

OSStatus AudioFileRefSetProperty(AudioFileRef* ref, std::uint32_t id, std::uint32_t size,
                                 const void* data) {
  if (!ref || !data) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    OSStatus st = 0;
    for (auto* c : ref->converters) {
      if (!c) return afstatus::kParam;
      if (id == Fcc("xebf") || id == Fcc("xebr")) {
        if (size != 4) return afstatus::kBadPropertySize;
        st = c->SetConverterProperty(id == Fcc("xebf") ? Fcc("acbf") : Fcc("brat"), 4, data, true);
        st = 0;
      } else if (id == Fcc("cfmt")) {
        if (size != sizeof(AudioStreamBasicDescription)) return afstatus::kBadPropertySize;
        AudioStreamBasicDescription f;
        std::memcpy(&f, data, sizeof f);
        c->SetClientFormat(f);
        st = 0;
      } else {
        st = FileObjectSetProperty(c->file(), id, size, data);
      }
    }
    return st;
  });
}

#define PDX_USER_DATA_ENTRY(call)                                  \
  if (!ref || !HandleFile(ref)) return afstatus::kParam;            \
  return Guarded([&]() -> OSStatus { return HandleFile(ref)->call; })

OSStatus AudioFileRefCountUserData(AudioFileRef* ref, std::uint32_t id, std::uint32_t* out_count) {
  PDX_USER_DATA_ENTRY(CountUserData(id, out_count));
}
OSStatus AudioFileRefGetUserDataSize(AudioFileRef* ref, std::uint32_t id, std::uint32_t index,
                                     std::uint32_t* out_size) {
  PDX_USER_DATA_ENTRY(GetUserDataSize(id, index, out_size));
}
OSStatus AudioFileRefGetUserData(AudioFileRef* ref, std::uint32_t id, std::uint32_t index,
                                 std::uint32_t* io_size, void* out) {
  PDX_USER_DATA_ENTRY(GetUserData(id, index, io_size, out));
}
OSStatus AudioFileRefSetUserData(AudioFileRef* ref, std::uint32_t id, std::uint32_t index,
                                 std::uint32_t size, const void* data) {
  PDX_USER_DATA_ENTRY(SetUserData(id, index, size, data));
}
OSStatus AudioFileRefReservedUserData(AudioFileRef* ref, std::uint32_t* out_count) {
  PDX_USER_DATA_ENTRY(ReservedUserDataOperation(out_count));
}
#undef PDX_USER_DATA_ENTRY

// --- file-object entries ---

OSStatus FileObjectGetPropertyInfo(AudioFileID file, std::uint32_t id, std::uint32_t* out_size,
                                   std::uint32_t* out_writable) {
  if (!file) return afstatus::kParam;
  // Readers of growing tables and sizes take their turn like the writers.
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&] { return file->GetPropertyInfo(id, out_size, out_writable); });
}

OSStatus FileObjectGetProperty(AudioFileID file, std::uint32_t id, std::uint32_t* io_size,
                               void* out) {
  if (!file) return afstatus::kParam;
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&] { return file->GetProperty(id, io_size, out); });
}

OSStatus FileObjectSetProperty(AudioFileID file, std::uint32_t id, std::uint32_t size,
                               const void* data) {
  if (!file) return afstatus::kParam;
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&] { return file->SetProperty(id, size, data); });
}

OSStatus FileObjectReadBytes(AudioFileID file, AudioFileRequest* request) {
  if (!file || !request) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    DataSourceBase* source = file->data_source();
    if (!source) return afstatus::kFileNotOpen;
    if (request->completion) {
      StreamManager* m = StreamManagerInstance();
      DeferredReadQueue* queue = m ? m->StreamEntry(0) : nullptr;
      return queue ? queue->Enqueue(source, *request) : -1;
    }
    std::uint32_t done = 0;
    const OSStatus st = source->Read(request->tag0, request->positionMode, request->tag2,
                                     request->position, request->requestCount, request->buffer,
                                     &done);
    request->actualCount = done;
    return st;
  });
}

OSStatus FileObjectWriteBytes(AudioFileID file, AudioFileRequest* request) {
  if (!file || !request) return afstatus::kParam;
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&]() -> OSStatus {
    std::uint32_t count = request->requestCount;
    const AudioFileCompletion completion{request->completion, request->completionRefcon};
    const OSStatus st = file->WriteBytes({request->tag0, request->positionMode, request->tag2},
                                         request->position, &count,
                                         request->completion ? &completion : nullptr, request->buffer);
    request->actualCount = count;
    return st;
  });
}

OSStatus FileObjectReadPackets(AudioFileID file, AudioFileRequest* request,
                               AudioStreamPacketDescription* descriptions) {
  if (!file || !request) return afstatus::kParam;
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&]() -> OSStatus {
    std::uint32_t count = request->requestCount;
    const AudioFileCompletion completion{request->completion, request->completionRefcon};
    const OSStatus st = file->ReadPackets({request->tag0, request->positionMode, request->tag2},
                                          &request->byteCount, descriptions, request->position,
                                          &count, request->completion ? &completion : nullptr,
                                          request->buffer);
    request->actualCount = (st == 0 || st == afstatus::kEndOfFile) ? count : 0;
    return st;
  });
}

OSStatus FileObjectWritePackets(AudioFileID file, AudioFileRequest* request,
                                const AudioStreamPacketDescription* descriptions) {
  if (!file || !request) return afstatus::kParam;
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&]() -> OSStatus {
    std::uint32_t count = request->requestCount;
    const AudioFileCompletion completion{request->completion, request->completionRefcon};
    const OSStatus st = file->WritePackets({request->tag0, request->positionMode, request->tag2},
                                           request->byteCount, descriptions, request->position,
                                           &count, request->completion ? &completion : nullptr,
                                           request->buffer);
    request->actualCount = st == 0 ? count : 0;
    return st;
  });
}

OSStatus FileObjectOptimize(AudioFileID file) {
  if (!file) return afstatus::kParam;
  FileUse use(file);
  if (!use.ok()) return afstatus::kFileNotOpen;
  return Guarded([&]() -> OSStatus {
    if (!file->writable()) return afstatus::kPermissions;
    const OSStatus st = file->FlushSizesIfDirty();
    if (st != 0 || file->optimized()) return st;
    return file->Optimize();
  });
}

// --- global entries ---

OSStatus AudioFileGlobalInfoSize(std::uint32_t id, std::uint32_t specifier_size,
                                 const void* specifier, std::uint32_t* out_size) {
  if (!out_size) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    switch (id) {
      case Fcc("fhfs"):
      case Fcc("fmid"):
      case Fcc("sdid"): {
        if (!specifier || (id == Fcc("sdid") ? specifier_size < 8 : specifier_size != 4)) {
          return afstatus::kBadPropertySize;
        }
        std::uint32_t type;
        std::memcpy(&type, specifier, 4);
        AudioFileFormatDescriptor* d = FindFormatByType(GetFormatRegistry(), type);
        if (!d) {
          *out_size = 0;
          return afstatus::kUnsupportedFileType;
        }
        std::uint32_t size = 0;
        OSStatus st;
        if (id == Fcc("fhfs")) {
          st = d->GetCatalogTypes(&size, nullptr);
        } else if (id == Fcc("fmid")) {
          st = d->GetFormatCodes(&size, nullptr);
        } else {
          std::uint32_t format;
          std::memcpy(&format, static_cast<const std::uint8_t*>(specifier) + 4, 4);
          st = d->GetStreamDescriptions(format, &size, nullptr);
        }
        *out_size = size;
        return st;
      }
      case Fcc("ahfs"): *out_size = static_cast<std::uint32_t>(AllCatalogTypes().size() * 4); return 0;
      case Fcc("afrf"): *out_size = static_cast<std::uint32_t>(TypesWhere(false).size() * 4); return 0;
      case Fcc("afwf"): *out_size = static_cast<std::uint32_t>(TypesWhere(true).size() * 4); return 0;
      case Fcc("alxt"):
      case Fcc("fext"):
      case Fcc("ftnm"): *out_size = sizeof(void*); return 0;
      case Fcc("xspf"):
      case Fcc("xspr"):
      case Fcc("xsfe"): *out_size = 4; return 0;
      default: return afstatus::kUnspecified;
    }
  });
}

OSStatus AudioFileGlobalInfo(std::uint32_t id, std::uint32_t specifier_size, const void* specifier,
                             std::uint32_t* io_size, void* out) {
  if (!io_size || !out) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    auto type_of = [&](std::uint32_t need_exact, AudioFileFormatDescriptor** d) -> OSStatus {
      if (!specifier || (need_exact ? specifier_size != need_exact : specifier_size < 8)) {
        return afstatus::kBadPropertySize;
      }
      std::uint32_t type;
      std::memcpy(&type, specifier, 4);
      *d = FindFormatByType(GetFormatRegistry(), type);
      if (!*d) {
        *io_size = 0;
        return afstatus::kUnsupportedFileType;
      }
      return 0;
    };
    AudioFileFormatDescriptor* d = nullptr;
    switch (id) {
      case Fcc("ftnm"): {
        if (OSStatus st = type_of(4, &d); st != 0) return st;
        if (*io_size != sizeof(void*)) return afstatus::kBadPropertySize;
        auto* name = new std::string;
        const OSStatus st = d->CopyTypeName(name);
        if (st != 0) {
          delete name;
          return st;
        }
        return PutPointer(io_size, out, name);
      }
      case Fcc("fext"): {
        if (OSStatus st = type_of(4, &d); st != 0) return st;
        if (*io_size != sizeof(void*)) return afstatus::kBadPropertySize;
        auto* list = new foundation::Array;
        const OSStatus st = d->CopyExtensions(list);
        if (st != 0) {
          delete list;
          return st;
        }
        return PutPointer(io_size, out, list);
      }
      case Fcc("fmid"):
        if (OSStatus st = type_of(4, &d); st != 0) return st;
        return d->GetFormatCodes(io_size, out);
      case Fcc("fhfs"):
        if (OSStatus st = type_of(4, &d); st != 0) return st;
        return d->GetCatalogTypes(io_size, out);
      case Fcc("sdid"): {
        if (OSStatus st = type_of(0, &d); st != 0) return st;
        std::uint32_t format;
        std::memcpy(&format, static_cast<const std::uint8_t*>(specifier) + 4, 4);
        return d->GetStreamDescriptions(format, io_size, out);
      }
      case Fcc("ahfs"): return CopyU32List(AllCatalogTypes(), io_size, out);
      case Fcc("afrf"): return CopyU32List(TypesWhere(false), io_size, out);
      case Fcc("afwf"): return CopyU32List(TypesWhere(true), io_size, out);
      case Fcc("alxt"): {
        if (*io_size != sizeof(void*)) return afstatus::kBadPropertySize;
        std::set<std::string> all;
        for (const auto& [type, f] : GetFormatRegistry()->formats()) {
          foundation::Array list;
          if (f->CopyExtensions(&list) != 0) continue;
          for (const auto& v : list) all.insert(v.as_string());
        }
        auto* array = new foundation::Array;
        for (const auto& s : all) array->push_back(foundation::Value(s));
        return PutPointer(io_size, out, array);
      }
      case Fcc("xspf"):
      case Fcc("xspr"):
      case Fcc("xsfe"): {
        if (*io_size != 4) return afstatus::kBadPropertySize;
        std::uint32_t v = id == Fcc("xspf")   ? StreamPrefFlags()
                          : id == Fcc("xspr") ? StreamPrefReadAhead()
                                              : StreamPrefFeederRange();
        std::memcpy(out, &v, 4);
        return 0;
      }
      default: return 0;
    }
  });
}

OSStatus AudioFileSetGlobalInfo(std::uint32_t id, std::uint32_t, const void*, std::uint32_t size,
                                const void* data) {
  if (!data || size == 0) return afstatus::kParam;
  return Guarded([&]() -> OSStatus {
    if (id == Fcc("xsfe")) {
      if (size != 4) return afstatus::kBadPropertySize;
      std::uint32_t v;
      std::memcpy(&v, data, 4);
      StreamPrefFeederRange(&v);
    } else if (id == Fcc("xspl")) {
      std::uint32_t v = 0;
      std::memcpy(&v, data, std::min<std::uint32_t>(size, 4));
      g_mp3_estimates = v != 0;
    }
    return 0;
  });
}

OSStatus AudioFileStreamingStart() {
  std::lock_guard lock(g_streaming_mutex);
  return Guarded([&]() -> OSStatus {
    if (StreamManagerInstance()) return 0;
    auto* manager = new (std::nothrow) StreamManager;
    if (!manager) return afstatus::kMemFull;
    const OSStatus st = manager->Start();
    if (st != 0) {
      delete manager;
      SetStreamManagerInstance(nullptr);
      return st;
    }
    SetStreamManagerInstance(manager);
    g_monitor = (StreamPrefFlags() & 8) ? StreamingMonitorHook() : false;
    return 0;
  });
}

OSStatus AudioFileStreamingStop() {
  std::lock_guard lock(g_streaming_mutex);
  return Guarded([&]() -> OSStatus {
    StreamManager* manager = StreamManagerInstance();
    if (!manager) return 0;
    SetStreamManagerInstance(nullptr);
    const OSStatus st = manager->Stop();
    delete manager;
    if (StreamPrefFlags() & 8) {
      StreamingMonitorHook();
      g_monitor = false;
    }
    return st;
  });
}

OSStatus AudioFileStreamingRestart() {
  AudioFileStreamingStop();
  return AudioFileStreamingStart();
}

OSStatus AudioFileStreamingResetAll() {
  DataSourceBase::ForEach([](DataSourceBase& s) {
    s.ResetCounters(0);
    s.ResetTimes(0);
    s.ResetDirection(1);
  });
  return 0;
}

std::int32_t AudioFileStreamingGate(std::int32_t value) {
  return g_monitor.load() && StreamingMonitorHook() ? 0 : value;
}

void AudioFilePeriodicSync() {
  if (!g_monitor.load()) return;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  if (now - g_last_sync.load() >= 30000000) {
    ::sync();
    g_last_sync = now;
  }
}

}  // namespace pdx
