// The program's choice of audio backend: the user default "AudioBackend"
// ("auto", "jack", "alsa" or "null"; "auto" when absent): auto takes JACK
// when a server answers, then ALSA, then the null device, which is always
// there as the last resort. Also the device listing of
// `pendralux --list-audio-devices`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/system.h"

namespace pdx {

// The backend the user default names; an unknown name gives auto and a
// warning text.
audio::Backend AudioBackendFromDefaults(std::string* warning);
// An audio system for the program on `backend` (with the null device).
std::unique_ptr<audio::System> MakeProgramAudioSystem(audio::Backend backend);
// One line per device of the system: name, channels, rate, buffer size,
// and which are the defaults.
std::vector<std::string> DescribeAudioDevices(audio::System& system);

}  // namespace pdx
