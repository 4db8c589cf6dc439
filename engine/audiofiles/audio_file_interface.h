// The flat audio-file interface: every entry returns a 32-bit status (0,
// a classic negative error number or a four-character code), takes
// four-character property codes and lets no exception escape.
//
// Two levels of reference: the AudioFileRef handle (two converting
// readers/writers over one file object: converter 0 serves asynchronous
// reads, converter 1 synchronous reads and writes) and the file object
// itself, on which the byte, packet and property entries work.
//
// Pointer-valued properties ("acnv", "info", "iost", names and
// extension arrays) are pointer-sized. "info" hands out a new
// foundation::Dictionary, "ftnm" a new std::string, "fext" and "alxt" a
// new foundation::Array of strings; the caller deletes them.
//
// Threads: any thread. A synchronous handle read blocks until a feeder
// thread has served it, so it is refused on the audio thread and on the
// feeder and deferred-read threads (-50).
#pragma once

#include <cstdint>

#include "audiofiles/audio_file_types.h"
#include "toolbox/compat/files.h"

namespace pdx {

class AudioFileConverter;
class AudioFileFormatBase;

using AudioFileID = AudioFileFormatBase*;

// One read or write request.
struct AudioFileRequest {
  std::uint16_t tag0 = 0;
  std::uint16_t positionMode = 1;
  std::uint16_t tag2 = 0;
  std::int64_t position = 0;
  std::uint32_t requestCount = 0;
  std::uint32_t actualCount = 0;
  AudioFileCompletionProc completion = nullptr;
  void* completionRefcon = nullptr;
  std::uint32_t status = 0;
  std::uint32_t byteCount = 0;
  void* buffer = nullptr;
};

struct AudioFileRef {
  std::int16_t count = 0;
  AudioFileConverter* converters[2] = {nullptr, nullptr};
};

struct AudioChannelLayout;
struct AudioStreamPacketDescription;

// --- handle entries ---
OSStatus AudioFileRefOpenAtPath(const char* path, std::uint32_t reserved,
                                std::uint8_t permissions, std::uint32_t type_hint,
                                const AudioStreamBasicDescription* client_format,
                                const AudioChannelLayout* client_layout, AudioFileRef** out_ref);
OSStatus AudioFileRefOpenBySpec(const FSSpec* file_spec, std::uint32_t reserved,
                                std::uint8_t permissions, std::uint32_t type_hint,
                                const AudioStreamBasicDescription* client_format,
                                const AudioChannelLayout* client_layout, AudioFileRef** out_ref);
OSStatus AudioFileRefCreateAtPath(const char* path, std::uint32_t reserved,
                                  std::uint8_t permissions, std::uint32_t file_type,
                                  const AudioStreamBasicDescription* format,
                                  const AudioChannelLayout* layout, AudioFileRef** out_ref);
OSStatus AudioFileRefCreateInFolder(const FSSpec* folder_spec, const char* name,
                                    std::uint32_t reserved, std::uint8_t permissions,
                                    std::uint32_t file_type,
                                    const AudioStreamBasicDescription* format,
                                    const AudioChannelLayout* layout, FSSpec* out_file_spec,
                                    AudioFileRef** out_ref);
OSStatus AudioFileRefInitializeBySpec(const FSSpec* file_spec, std::uint32_t reserved,
                                      std::uint8_t permissions, std::uint32_t file_type,
                                      const AudioStreamBasicDescription* format,
                                      const AudioChannelLayout* layout, AudioFileRef** out_ref);
OSStatus AudioFileRefClose(AudioFileRef* ref);
OSStatus AudioFileRefRead(AudioFileRef* ref, AudioFileRequest* request);
OSStatus AudioFileRefWrite(AudioFileRef* ref, AudioFileRequest* request);
OSStatus AudioFileRefGetProperty(AudioFileRef* ref, std::uint32_t property_id,
                                 std::uint32_t* io_size, void* out_data);
OSStatus AudioFileRefSetProperty(AudioFileRef* ref, std::uint32_t property_id, std::uint32_t size,
                                 const void* data);
OSStatus AudioFileRefCountUserData(AudioFileRef* ref, std::uint32_t id, std::uint32_t* out_count);
OSStatus AudioFileRefGetUserDataSize(AudioFileRef* ref, std::uint32_t id, std::uint32_t index,
                                     std::uint32_t* out_size);
OSStatus AudioFileRefGetUserData(AudioFileRef* ref, std::uint32_t id, std::uint32_t index,
                                 std::uint32_t* io_size, void* out_data);
OSStatus AudioFileRefSetUserData(AudioFileRef* ref, std::uint32_t id, std::uint32_t index,
                                 std::uint32_t size, const void* data);
OSStatus AudioFileRefReservedUserData(AudioFileRef* ref, std::uint32_t* out_count);

// --- file-object entries ---
OSStatus FileObjectGetPropertyInfo(AudioFileID file, std::uint32_t property_id,
                                   std::uint32_t* out_size, std::uint32_t* out_writable);
OSStatus FileObjectGetProperty(AudioFileID file, std::uint32_t property_id, std::uint32_t* io_size,
                               void* out_data);
OSStatus FileObjectSetProperty(AudioFileID file, std::uint32_t property_id, std::uint32_t size,
                               const void* data);
OSStatus FileObjectReadBytes(AudioFileID file, AudioFileRequest* request);
OSStatus FileObjectWriteBytes(AudioFileID file, AudioFileRequest* request);
OSStatus FileObjectReadPackets(AudioFileID file, AudioFileRequest* request,
                               AudioStreamPacketDescription* descriptions);
OSStatus FileObjectWritePackets(AudioFileID file, AudioFileRequest* request,
                                const AudioStreamPacketDescription* descriptions);
OSStatus FileObjectOptimize(AudioFileID file);

// --- global entries ---
OSStatus AudioFileGlobalInfoSize(std::uint32_t property_id, std::uint32_t specifier_size,
                                 const void* specifier, std::uint32_t* out_size);
OSStatus AudioFileGlobalInfo(std::uint32_t property_id, std::uint32_t specifier_size,
                             const void* specifier, std::uint32_t* io_size, void* out_data);
OSStatus AudioFileSetGlobalInfo(std::uint32_t property_id, std::uint32_t specifier_size,
                                const void* specifier, std::uint32_t size, const void* data);
OSStatus AudioFileStreamingStart();
OSStatus AudioFileStreamingStop();
OSStatus AudioFileStreamingRestart();
OSStatus AudioFileStreamingResetAll();
std::int32_t AudioFileStreamingGate(std::int32_t value);
void AudioFilePeriodicSync();

// The flag set by "xspl": MP3 files may estimate their length.
bool Mp3EstimatesAllowed();

// The roles of threads that may not block on a synchronous handle read.
enum class AudioFileThreadRole { kOther, kAudio, kWorker };
void SetAudioFileThreadRole(AudioFileThreadRole role);
AudioFileThreadRole CurrentAudioFileThreadRole();

}  // namespace pdx
