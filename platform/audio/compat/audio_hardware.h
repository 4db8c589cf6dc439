// The audio hardware calls the engine makes by name, as thin functions
// over the current audio system (pdx::audio::CurrentSystem()).
#pragma once

#include <cstdint>

#include "audio/audio_string.h"
#include "audio/records.h"
#include "audio/system.h"

namespace pdx {

using OSStatus = std::int32_t;
using Boolean = unsigned char;
using AudioObjectID = audio::ObjectID;
using AudioDeviceID = audio::DeviceID;
using AudioStreamID = audio::StreamID;
using AudioDevicePropertyID = audio::PropertyID;
using AudioHardwarePropertyID = audio::PropertyID;

using audio::AudioBuffer;
using audio::AudioBufferList;
using audio::AudioStreamBasicDescription;
using audio::AudioTimeStamp;
using audio::AudioValueRange;
using audio::SMPTETime;

using AudioDeviceIOProc = audio::IOProc;
using AudioDevicePropertyListenerProc = audio::DevicePropertyListenerProc;
using AudioHardwarePropertyListenerProc = audio::HardwarePropertyListenerProc;

constexpr AudioDeviceID kAudioDeviceUnknown = audio::kNoDevice;
constexpr std::uint32_t kAudioPropertyWildcardChannel = audio::kWildcardChannel;
constexpr Boolean kAudioPropertyWildcardSection = audio::kWildcardSection;
constexpr AudioDevicePropertyID kAudioPropertyWildcardPropertyID = audio::kWildcardProperty;

constexpr OSStatus kAudioHardwareNoError = audio::kNoError;
constexpr OSStatus kAudioHardwareNotRunningError = audio::kNotRunningError;
constexpr OSStatus kAudioHardwareUnspecifiedError = audio::kUnspecifiedError;
constexpr OSStatus kAudioHardwareUnknownPropertyError = audio::kUnknownPropertyError;
constexpr OSStatus kAudioHardwareBadPropertySizeError = audio::kBadPropertySizeError;
constexpr OSStatus kAudioHardwareIllegalOperationError = audio::kIllegalOperationError;
constexpr OSStatus kAudioHardwareBadDeviceError = audio::kBadDeviceError;
constexpr OSStatus kAudioHardwareBadStreamError = audio::kBadStreamError;
constexpr OSStatus kAudioHardwareUnsupportedOperationError = audio::kUnsupportedOperationError;
constexpr OSStatus kAudioDeviceUnsupportedFormatError = audio::kUnsupportedFormatError;

namespace audio_compat {
inline std::shared_ptr<audio::Device> Find(AudioDeviceID device) {
  return audio::CurrentSystem().FindDevice(device);
}
}  // namespace audio_compat

// --- Hardware ---
inline OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property,
                                             std::uint32_t* outSize, Boolean* outWritable) {
  bool writable = false;
  const OSStatus st = audio::CurrentSystem().GetHardwarePropertyInfo(property, outSize, &writable);
  if (outWritable) *outWritable = writable ? 1 : 0;
  return st;
}
inline OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property,
                                         std::uint32_t* ioPropertyDataSize, void* outPropertyData) {
  return audio::CurrentSystem().GetHardwareProperty(property, ioPropertyDataSize, outPropertyData);
}
inline OSStatus AudioHardwareSetProperty(AudioHardwarePropertyID property,
                                         std::uint32_t inPropertyDataSize,
                                         const void* inPropertyData) {
  return audio::CurrentSystem().SetHardwareProperty(property, inPropertyDataSize, inPropertyData);
}
inline OSStatus AudioHardwareAddPropertyListener(AudioHardwarePropertyID property,
                                                 AudioHardwarePropertyListenerProc proc,
                                                 void* clientData) {
  return audio::CurrentSystem().notifier().AddHardwareListener(property, proc, clientData);
}
inline OSStatus AudioHardwareRemovePropertyListener(AudioHardwarePropertyID property,
                                                    AudioHardwarePropertyListenerProc proc) {
  return audio::CurrentSystem().notifier().RemoveHardwareListener(property, proc);
}

// --- I/O procs ---
inline OSStatus AudioDeviceAddIOProc(AudioDeviceID device, AudioDeviceIOProc proc,
                                     void* clientData) {
  auto d = audio_compat::Find(device);
  return d ? d->AddIOProc(proc, clientData) : kAudioHardwareBadDeviceError;
}
inline OSStatus AudioDeviceRemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
  auto d = audio_compat::Find(device);
  return d ? d->RemoveIOProc(proc) : kAudioHardwareBadDeviceError;
}
// A null proc starts (stops) the hardware without a proc.
inline OSStatus AudioDeviceStart(AudioDeviceID device, AudioDeviceIOProc proc) {
  auto d = audio_compat::Find(device);
  return d ? d->Start(proc) : kAudioHardwareBadDeviceError;
}
inline OSStatus AudioDeviceStop(AudioDeviceID device, AudioDeviceIOProc proc) {
  auto d = audio_compat::Find(device);
  return d ? d->Stop(proc) : kAudioHardwareBadDeviceError;
}
inline OSStatus AudioDeviceGetCurrentTime(AudioDeviceID device, AudioTimeStamp* outTime) {
  auto d = audio_compat::Find(device);
  return d ? d->GetCurrentTime(outTime) : kAudioHardwareBadDeviceError;
}

// --- Device properties ---
inline OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID device, std::uint32_t channel,
                                           Boolean isInput, AudioDevicePropertyID property,
                                           std::uint32_t* outSize, Boolean* outWritable) {
  auto d = audio_compat::Find(device);
  if (!d) return kAudioHardwareBadDeviceError;
  bool writable = false;
  const OSStatus st = d->GetPropertyInfo(channel, isInput != 0, property, outSize, &writable);
  if (outWritable) *outWritable = writable ? 1 : 0;
  return st;
}
inline OSStatus AudioDeviceGetProperty(AudioDeviceID device, std::uint32_t channel, Boolean isInput,
                                       AudioDevicePropertyID property,
                                       std::uint32_t* ioPropertyDataSize, void* outPropertyData) {
  auto d = audio_compat::Find(device);
  return d ? d->GetProperty(channel, isInput != 0, property, ioPropertyDataSize, outPropertyData)
           : kAudioHardwareBadDeviceError;
}
// `when` is accepted and ignored: changes take effect at once.
inline OSStatus AudioDeviceSetProperty(AudioDeviceID device, const AudioTimeStamp* /*when*/,
                                       std::uint32_t channel, Boolean isInput,
                                       AudioDevicePropertyID property,
                                       std::uint32_t inPropertyDataSize,
                                       const void* inPropertyData) {
  auto d = audio_compat::Find(device);
  return d ? d->SetProperty(channel, isInput != 0, property, inPropertyDataSize, inPropertyData)
           : kAudioHardwareBadDeviceError;
}
// Listeners may use the wildcards for channel, section and property.
inline OSStatus AudioDeviceAddPropertyListener(AudioDeviceID device, std::uint32_t channel,
                                               Boolean isInput, AudioDevicePropertyID property,
                                               AudioDevicePropertyListenerProc proc,
                                               void* clientData) {
  if (!audio_compat::Find(device)) return kAudioHardwareBadDeviceError;
  return audio::CurrentSystem().notifier().AddDeviceListener(device, channel, isInput, property,
                                                             proc, clientData);
}
// Also succeeds for a device that has been unplugged since.
inline OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID device, std::uint32_t channel,
                                                  Boolean isInput, AudioDevicePropertyID property,
                                                  AudioDevicePropertyListenerProc proc) {
  return audio::CurrentSystem().notifier().RemoveDeviceListener(device, channel, isInput, property,
                                                                proc);
}

// --- Stream properties ---
inline OSStatus AudioStreamGetPropertyInfo(AudioStreamID stream, std::uint32_t /*channel*/,
                                           AudioDevicePropertyID property, std::uint32_t* outSize,
                                           Boolean* outWritable) {
  bool writable = false;
  const OSStatus st =
      audio::CurrentSystem().GetStreamPropertyInfo(stream, property, outSize, &writable);
  if (outWritable) *outWritable = writable ? 1 : 0;
  return st;
}
inline OSStatus AudioStreamGetProperty(AudioStreamID stream, std::uint32_t /*channel*/,
                                       AudioDevicePropertyID property,
                                       std::uint32_t* ioPropertyDataSize, void* outPropertyData) {
  return audio::CurrentSystem().GetStreamProperty(stream, property, ioPropertyDataSize,
                                                  outPropertyData);
}
inline OSStatus AudioStreamSetProperty(AudioStreamID stream, const AudioTimeStamp* /*when*/,
                                       std::uint32_t /*channel*/, AudioDevicePropertyID property,
                                       std::uint32_t inPropertyDataSize,
                                       const void* inPropertyData) {
  return audio::CurrentSystem().SetStreamProperty(stream, property, inPropertyDataSize,
                                                  inPropertyData);
}

}  // namespace pdx
