// The engine's words for the driver's operations. The engine speaks of a
// driver that runs (its device is started for the engine) and, while it
// runs, plays (the transport moves); the driver object names the same
// operations after what it does inside. One inline function per operation
// keeps that mapping in one place:
//
//   runs / start / stop              Activate / Deactivate / IsActive
//   prime (quiet)                    StartPlayback
//   start / stop playback, plays     StartTransport / StopTransport / IsRunning
//   monitoring switch                SetDeviceRunning (the device keeps
//                                    running without the transport)
//   position                         SetPositionOffset / GetPosition
//   information query, option        GetProperty / SetProperty
//   output latency (query 32)        the engine latency the open computed
//   status (the next error code)     ServiceErrors
//   external sync, rate deviation    SetBidirectionalMode / SetSampleRateOffset
//   pre-fader metering               Idle (its answer 0 = accepted)
//   preload                          RenderOffline
//   channel parameter (a value)      SetStreamFormatMode
//   channel parameter n / query n    SetChannelParameter / GetChannelProperty
//   channel on/off                   SetStreamActiveFlag
//   channel gain / expression        SetChannelVolume / SetChannelGainFactor
//   create / release track object    AddChannel / RemoveChannel
//   the two channel callbacks        SetRegionQuery / SetRecordQuery
//   files: add, remove, file table,  OpenAudioFile, CloseAudioFile,
//   read, link                       RefreshAudioFile, ReadAudioFile,
//                                    LinkFileToRegion
#pragma once

#include <cstdint>

#include "environment/driver_records.h"
#include "realtime/audio_driver.h"
#include "realtime/engine_neighbours.h"

namespace pdx {

inline bool DriverIsRunning(CAudioDriver* d) {
  return d->IsActive();
}
inline bool DriverIsPlaying(CAudioDriver* d) {
  return d->IsRunning();
}
inline std::int32_t DriverStart(CAudioDriver* d) {
  return d->Activate();
}
inline std::int32_t DriverStop(CAudioDriver* d) {
  return d->Deactivate();
}
inline void DriverPrime(CAudioDriver* d, std::int32_t quiet) {
  d->StartPlayback(quiet);
}
inline std::int32_t DriverStartPlayback(CAudioDriver* d, std::int32_t) {
  return d->StartTransport();
}
inline std::int32_t DriverStopPlayback(CAudioDriver* d, std::int32_t offline) {
  return d->StopTransport(offline);
}
inline void DriverMonitoringSwitch(CAudioDriver* d, bool on) {
  d->SetDeviceRunning(on ? 1 : 0);
}
inline std::int32_t DriverSetPosition(CAudioDriver* d, std::int32_t position) {
  return d->SetPositionOffset(position);
}
inline std::int32_t DriverGetPosition(CAudioDriver* d) {
  return d->GetPosition();
}
inline std::int32_t DriverQuery(CAudioDriver* d, std::int32_t selector) {
  return d->GetProperty(selector);
}
inline std::int32_t DriverSetOption(CAudioDriver* d, std::int32_t number, std::int32_t on) {
  return d->SetProperty(number, on);
}
// The driver's output latency in frames. (The driver object answers its
// query 32 with its play position, so the latency comes from what its open
// computed for the engine.)
inline std::int32_t DriverOutputLatency(CAudioDriver* d) {
  return d->globals ? d->globals->EngineLatency : 0;
}
inline std::int32_t DriverStatus(CAudioDriver* d) {
  return d->ServiceErrors();
}
inline std::int32_t DriverListedRate(CAudioDriver* d, std::int32_t index) {
  return d->GetSupportedSampleRate(index);
}
inline std::int32_t DriverSetSampleRate(CAudioDriver* d, std::int32_t rate) {
  return d->SetSampleRate(rate);
}
inline std::int32_t DriverCurrentRate(CAudioDriver* d) {
  return d->GetSampleRate();
}
inline std::int32_t DriverSetRateDeviation(CAudioDriver* d, std::int32_t deviation) {
  return d->SetSampleRateOffset(deviation);
}
inline std::int32_t DriverExternalSync(CAudioDriver* d, std::int32_t on) {
  return d->SetBidirectionalMode(on);
}
inline void DriverSetTempo(CAudioDriver* d, double bpm) {
  d->SetTempo(bpm);
}
inline std::int32_t DriverPreFaderMetering(CAudioDriver* d, std::int32_t on) {
  return d->Idle(on);
}
inline std::uint32_t DriverMeterLevel(CAudioDriver* d, std::int32_t kind_index, std::int32_t index,
                                      std::int32_t speaker) {
  return d->GetChannelLevel(kind_index, index, speaker);
}
// The volume check: whether the driver can work with files on a volume.
inline bool DriverVolumeCheck(CAudioDriver* d, std::int16_t) {
  return d->CanRecord() != 0;
}
inline std::int32_t DriverChannelParameter(CAudioDriver* d, std::int32_t kind_index,
                                           std::int32_t index, std::int32_t value) {
  return d->SetStreamFormatMode(kind_index, index, value);
}
inline std::int32_t DriverSetChannelParameter(CAudioDriver* d, std::int32_t kind_index,
                                              std::int32_t index, std::int32_t selector,
                                              std::int32_t value) {
  return d->SetChannelParameter(kind_index, index, selector, value);
}
inline std::int32_t DriverChannelQuery(CAudioDriver* d, std::int32_t kind_index, std::int32_t index,
                                       std::int32_t selector) {
  return d->GetChannelProperty(kind_index, index, selector);
}
inline std::int32_t DriverChannelInput(CAudioDriver* d, std::int32_t kind_index, std::int32_t index,
                                       const ChannelInputSource& source) {
  return d->SetChannelInput(kind_index, index, &source);
}
inline std::int32_t DriverChannelOutput(CAudioDriver* d, std::int32_t kind_index,
                                        std::int32_t index, std::int32_t first,
                                        std::int32_t second) {
  return d->SetStreamOutput(kind_index, index, first, second);
}
inline std::int32_t DriverChannelGain(CAudioDriver* d, std::int32_t kind_index, std::int32_t index,
                                      std::int32_t left, std::int32_t right) {
  return d->SetChannelVolume(kind_index, index, left, right);
}
inline std::int32_t DriverChannelExpression(CAudioDriver* d, std::int32_t kind_index,
                                            std::int32_t index, double gain) {
  return d->SetChannelGainFactor(kind_index, index, gain);
}
inline std::int32_t DriverSendRouting(CAudioDriver* d, std::int32_t kind_index,
                                      std::int32_t channel, std::int32_t send,
                                      std::int32_t destination, std::int32_t second,
                                      std::int32_t flags) {
  return d->SetChannelSend(kind_index, channel, send, destination, second, flags);
}
// (The driver takes the level pair; the 0x400 mode and the extra word are
// the engine's own.)
inline std::int32_t DriverSendLevel(CAudioDriver* d, std::int32_t kind_index, std::int32_t channel,
                                    std::int32_t send, std::int32_t left, std::int32_t right,
                                    std::int32_t, std::int32_t) {
  return d->SetChannelSendLevel(kind_index, channel, send, left, right);
}
inline std::int32_t DriverChannelOnOff(CAudioDriver* d, std::int32_t kind, std::int32_t index,
                                       std::int32_t on) {
  return d->SetStreamActiveFlag(kind & 7, index, on);
}
inline AudioTrackObject* DriverCreateTrackObject(CAudioDriver* d, std::int32_t index) {
  return static_cast<AudioTrackObject*>(d->AddChannel(index));
}
inline std::int32_t DriverReleaseTrackObject(CAudioDriver* d, AudioTrackObject* track) {
  return d->RemoveChannel(track);
}
inline std::int32_t DriverSetRecordRange(CAudioDriver* d, std::int32_t start, std::int32_t end) {
  return d->SetRange(start, end);
}
// Record enable: the driver arms its recording as a whole, so the engine
// keeps it armed while any of its Audio channels is enabled.
inline std::int32_t DriverSetRecordArmed(CAudioDriver* d, bool armed) {
  return armed ? d->SetRecordArmed() : d->ClearRecordArmed();
}

}  // namespace pdx
