// Switching Audio channels of the drivers on and off for recording: the
// record-enable switch that the audio objects (the strip's record button,
// "record off for all") call through their configuration services.
//
// The record files, record folders and the arming of a recording are not
// built yet: no file is closed or prepared here and no armed recording is
// finished first. What the switch decides (which channels change, the
// missing-input alert, the channel that gives up a shared input, the
// song's record-driver word and the driver monitoring) is whole.
//
// Threads: the main thread.
#pragma once

#include <cstdint>

namespace pdx {

struct AudioDriverTypeInfo;
struct EngineChannel;

inline constexpr const char* kNoInputSourceAlert = "[1][No input source selected!][OK]";

// Switches record enable of a channel and then of a second channel (either
// may be null) of a driver record: off when `enable` is 0, else on. With
// `all`, every enabled Audio channel of every active driver is switched off
// first, and nothing more is done without `enable`. A channel switched on
// needs an input (without one, the alert when `show_alert` is set, and
// nothing further is switched on); another enabled Audio channel of the
// driver that records the same input is switched off first, with its
// stereo partner. The number of channels whose state changed.
std::int32_t SetRecordEnable(AudioDriverTypeInfo* rec, EngineChannel* channel,
                             EngineChannel* second, std::int32_t enable, std::int32_t all,
                             std::int32_t show_alert);

}  // namespace pdx
