// The audio-file clean-up that the emergency stop runs once, in signal
// context. The audio-file code arms it (with an async-signal-safe function,
// for example one that finishes the headers of files being written) while
// it has something to clean up, and disarms it when done.
#pragma once

namespace pdx {

using AudioFileCrashCleanupFn = void (*)();

// Arms the clean-up with its function (null disarms).
void ArmAudioFileCrashCleanup(AudioFileCrashCleanupFn cleanup);
void DisarmAudioFileCrashCleanup();
bool AudioFileCrashCleanupArmed();
// Runs the armed function once and disarms; nothing when not armed.
// Async-signal-safe.
void AudioFileCrashCleanup();

}  // namespace pdx
