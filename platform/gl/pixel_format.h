// Pixel formats: the attribute lists callers pass to choose a format for a
// context, checked and reduced to what the renderer offers. An attribute
// this layer does not know refuses the whole list (with one log line), as
// a list it cannot read cannot be honoured. Multisample requests step down
// to the largest sample count the renderer offers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pdx::gl {

// Attribute codes of pixel-format lists. A list ends at 0; the codes
// marked "value" are followed by a number.
enum PixelFormatAttribute : std::int32_t {
  kPFAAllRenderers = 1,
  kPFATripleBuffer = 3,
  kPFADoubleBuffer = 5,
  kPFAStereo = 6,
  kPFAAuxBuffers = 7,    // value
  kPFAColorSize = 8,     // value
  kPFAAlphaSize = 11,    // value
  kPFADepthSize = 12,    // value
  kPFAStencilSize = 13,  // value
  kPFAAccumSize = 14,    // value
  kPFAMinimumPolicy = 51,
  kPFAMaximumPolicy = 52,
  kPFAOffScreen = 53,
  kPFAFullScreen = 54,
  kPFASampleBuffers = 55,  // value
  kPFASamples = 56,        // value
  kPFAAuxDepthStencil = 57,
  kPFAColorFloat = 58,
  kPFAMultisample = 59,
  kPFASupersample = 60,
  kPFASampleAlpha = 61,
  kPFARendererID = 70,  // value
  kPFASingleRenderer = 71,
  kPFANoRecovery = 72,
  kPFAAccelerated = 73,
  kPFAClosestPolicy = 74,
  kPFARobust = 75,
  kPFABackingStore = 76,
  kPFAMPSafe = 78,
  kPFAWindow = 80,
  kPFAMultiScreen = 81,
  kPFACompliant = 83,
  kPFAScreenMask = 84,  // value
  kPFAPBuffer = 90,
  kPFARemotePBuffer = 91,
  kPFAAllowOfflineRenderers = 96,
  kPFAAcceleratedCompute = 97,
  kPFAOpenGLProfile = 99,        // value
  kPFAVirtualScreenCount = 128,  // value
};

// What a chosen format grants.
struct PixelFormat {
  int color_size = 32;
  int alpha_size = 8;
  int depth_size = 0;
  int stencil_size = 0;
  int accum_size = 0;
  int samples = 0;  // 0: no multisampling
  bool double_buffer = false;
  bool stereo = false;
  bool accelerated = false;
  bool offscreen = false;
  bool color_float = false;
};

enum class PixelFormatError { kNone = 0, kBadAttribute, kUnterminated, kNoMatch };

// Reads an attribute list (ending at 0) and grants a format, stepping the
// sample count down to `max_samples`. Refused with one log line when the
// list has an unknown attribute or runs out before its 0.
std::optional<PixelFormat> ChoosePixelFormat(std::span<const std::int32_t> attributes,
                                             int max_samples, PixelFormatError* error = nullptr);

}  // namespace pdx::gl
