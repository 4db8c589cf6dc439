// GPaint: the record under which every software-rendered pixel is combined
// with the pixel already in the image (combine kind, opacity, channel mask,
// noise strength, custom function), its begin and span notifications, its
// "COMP" record, and the shared noise tables that the noisy kinds read.
#pragma once

#include <array>
#include <cstdint>

namespace pdx::guikit {

class GStream;
struct GPaint;

// Handed to the function of a custom (kind 31) paint. Phase 1: an area
// begins (a, b = width, height); phase 2: a span begins (a, b = pixel count
// and the span's second argument); phase 3: one pixel (the three pointers
// are the output pixel, the image pixel and the source colour; a, b = x, y).
struct CallbackRecord {
  GPaint* paint = nullptr;
  std::int32_t phase = 0;
  void* out = nullptr;
  void* back = nullptr;
  void* source = nullptr;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// The data word is pointer-sized: kind 24 reads it as the address of a colour.
using GPaintCallback = void (*)(std::uintptr_t data, CallbackRecord* record);

struct GPaint {
  static constexpr std::uint32_t kMaxKind = 33;
  static constexpr std::uint32_t kCustomKind = 31;
  static constexpr std::uint32_t kPosterizeKind = 32;
  static constexpr std::uint32_t kDissolveKind = 33;
  static constexpr std::uint32_t kTag = 0x434F4D50;  // "COMP"
  static constexpr std::int32_t kVersion = 2;

  std::uint32_t kind = 2;
  std::uint8_t noise = 0;
  std::uint8_t extra = 0;
  std::uint8_t alpha = 255;
  std::uint8_t channels = 15;
  GPaintCallback callback = nullptr;
  std::uintptr_t callbackData = 0;

  GPaint();
  GPaint(std::uint32_t kind, std::uint8_t alpha);
  GPaint(std::uint32_t kind, std::uint8_t channels, std::uint8_t alpha);

  // Before a drawable renders an area: reseeds the dissolve kind from the
  // area's position and tells a custom function. Answers 0 for kinds that
  // draw nothing this way (18, 19, 24, above 33), 1 otherwise.
  int BeginPaint(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void BeginSpan(std::int32_t count, std::int32_t value);
  void EndSpan() {}
  void EndPaint() {}

  void Write(GStream& s) const;
  // Throws "conditional error" for a wrong tag or version (the callback is
  // cleared first, so a failed read leaves no stale function).
  void Read(GStream& s);
};

// The process's noise tables, built once from the framework's own generator
// with a fixed seed, so they are the same in every run.
struct GNoiseTables {
  std::array<std::uint32_t, 4096> seed;  // NoiseSeedTable
  std::array<double, 1024> a;            // NoiseTableA
  std::array<double, 1024> b;            // NoiseTableB
  std::array<std::int32_t, 1024> index;  // NoiseIndexTable
};
inline constexpr std::int32_t kNoiseSeed = 314159265;
// Builds the tables on first use.
const GNoiseTables& GetNoiseTables();
// How many times the tables were built (once per process).
int NoiseTablesBuildCount();

}  // namespace pdx::guikit
