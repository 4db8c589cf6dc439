// Completes a stream description read from a file header (format code,
// rate, channels and, for linear PCM, the bit depth) from a table of
// well-known codes, and through the platform's format information for
// any other code.
#pragma once

#include "audiofiles/audio_file_types.h"

namespace pdx {

OSStatus CompleteStreamDescription(AudioStreamBasicDescription* description, bool is_float);

}  // namespace pdx
