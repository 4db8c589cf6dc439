#include "gl/pixel_format.h"

#include <algorithm>

#include "base/system_log.h"

namespace pdx::gl {

namespace {

enum class Kind { kFlag, kValue };

constexpr struct {
  std::int32_t code;
  Kind kind;
} kAttributes[] = {
    {kPFAAllRenderers, Kind::kFlag},
    {kPFATripleBuffer, Kind::kFlag},
    {kPFADoubleBuffer, Kind::kFlag},
    {kPFAStereo, Kind::kFlag},
    {kPFAAuxBuffers, Kind::kValue},
    {kPFAColorSize, Kind::kValue},
    {kPFAAlphaSize, Kind::kValue},
    {kPFADepthSize, Kind::kValue},
    {kPFAStencilSize, Kind::kValue},
    {kPFAAccumSize, Kind::kValue},
    {kPFAMinimumPolicy, Kind::kFlag},
    {kPFAMaximumPolicy, Kind::kFlag},
    {kPFAOffScreen, Kind::kFlag},
    {kPFAFullScreen, Kind::kFlag},
    {kPFASampleBuffers, Kind::kValue},
    {kPFASamples, Kind::kValue},
    {kPFAAuxDepthStencil, Kind::kFlag},
    {kPFAColorFloat, Kind::kFlag},
    {kPFAMultisample, Kind::kFlag},
    {kPFASupersample, Kind::kFlag},
    {kPFASampleAlpha, Kind::kFlag},
    {kPFARendererID, Kind::kValue},
    {kPFASingleRenderer, Kind::kFlag},
    {kPFANoRecovery, Kind::kFlag},
    {kPFAAccelerated, Kind::kFlag},
    {kPFAClosestPolicy, Kind::kFlag},
    {kPFARobust, Kind::kFlag},
    {kPFABackingStore, Kind::kFlag},
    {kPFAMPSafe, Kind::kFlag},
    {kPFAWindow, Kind::kFlag},
    {kPFAMultiScreen, Kind::kFlag},
    {kPFACompliant, Kind::kFlag},
    {kPFAScreenMask, Kind::kValue},
    {kPFAPBuffer, Kind::kFlag},
    {kPFARemotePBuffer, Kind::kFlag},
    {kPFAAllowOfflineRenderers, Kind::kFlag},
    {kPFAAcceleratedCompute, Kind::kFlag},
    {kPFAOpenGLProfile, Kind::kValue},
    {kPFAVirtualScreenCount, Kind::kValue},
};

std::optional<Kind> KindOf(std::int32_t code) {
  for (const auto& a : kAttributes)
    if (a.code == code) return a.kind;
  return std::nullopt;
}

}  // namespace

std::optional<PixelFormat> ChoosePixelFormat(std::span<const std::int32_t> attributes,
                                             int max_samples, PixelFormatError* error) {
  auto fail = [error](PixelFormatError e) -> std::optional<PixelFormat> {
    if (error) *error = e;
    return std::nullopt;
  };
  PixelFormat f;
  int sample_buffers = -1;
  bool multisample = false;
  bool terminated = false;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const std::int32_t code = attributes[i];
    if (code == 0) {
      terminated = true;
      break;
    }
    const auto kind = KindOf(code);
    if (!kind) {
      base::SystemLogF("OpenGL: pixel format refused: unknown attribute {} at index {}", code, i);
      return fail(PixelFormatError::kBadAttribute);
    }
    std::int32_t value = 0;
    if (*kind == Kind::kValue) {
      if (i + 1 >= attributes.size()) break;
      value = attributes[++i];
      if (value < 0) {
        base::SystemLogF("OpenGL: pixel format refused: attribute {} has value {}", code, value);
        return fail(PixelFormatError::kBadAttribute);
      }
    }
    switch (code) {
      case kPFAColorSize:
        f.color_size = std::clamp(value, 0, 32) > 24 ? 32 : 24;
        break;
      case kPFAAlphaSize:
        f.alpha_size = value > 0 ? 8 : 0;
        break;
      case kPFADepthSize:
        f.depth_size = value == 0 ? 0 : (value <= 16 ? 16 : 24);
        break;
      case kPFAStencilSize:
        f.stencil_size = value > 0 ? 8 : 0;
        break;
      case kPFAAccumSize:
        f.accum_size = value > 0 ? 64 : 0;
        break;
      case kPFASampleBuffers:
        sample_buffers = value;
        break;
      case kPFASamples:
        f.samples = value;
        break;
      case kPFAMultisample:
      case kPFASupersample:
        multisample = true;
        break;
      case kPFADoubleBuffer:
      case kPFATripleBuffer:
        f.double_buffer = true;
        break;
      case kPFAStereo:
        f.stereo = true;
        break;
      case kPFAOffScreen:
      case kPFAPBuffer:
        f.offscreen = true;
        break;
      case kPFAColorFloat:
        f.color_float = true;
        break;
      default:
        break;  // accepted and granted as the renderer does anyway
    }
  }
  if (!terminated) {
    base::SystemLog("OpenGL: pixel format refused: the attribute list has no end");
    return fail(PixelFormatError::kUnterminated);
  }
  if (sample_buffers == 0) f.samples = 0;
  if (f.samples == 0 && (sample_buffers > 0 || multisample)) f.samples = 4;
  if (f.samples == 1) f.samples = 0;
  // Renderers offer powers of two: round down to one, then step down to
  // what the renderer offers.
  if (f.samples > 0) f.samples = 1 << (31 - __builtin_clz(static_cast<unsigned>(f.samples)));
  while (f.samples > std::max(max_samples, 0)) f.samples /= 2;
  if (f.samples == 1) f.samples = 0;
  // The software renderer is accepted as accelerated.
  f.accelerated = true;
  if (error) *error = PixelFormatError::kNone;
  return f;
}

}  // namespace pdx::gl
