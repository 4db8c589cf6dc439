// GGradient: up to eight colour stops and an interpolation curve expanded
// into a 1024-colour ramp, answering the colour of any pixel for nine
// gradient shapes over a prepared rectangle; stored as "GRA2".
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/color.h"
#include "core/geometry.h"
#include "core/ref_counted.h"

namespace pdx::guikit {

class GStream;

class GGradient : public GRefCounted {
 public:
  static constexpr std::uint32_t kTag = 0x47524132;  // "GRA2"
  static constexpr std::int32_t kVersion = 1;
  static constexpr int kRampSize = 1024;
  static constexpr int kStops = 8;
  using Mapping = GFloat32 (*)(GFloat32);
  using BlendCurve = GFloat32 (*)(GFloat32 midpoint, GFloat32 t);

  GGradient();
  GGradient(const GGradient& o);
  GGradient& operator=(const GGradient& o);
  ~GGradient() override = default;

  virtual std::uint32_t GetTag() const { return kTag; }
  virtual std::int32_t GetVersion() const { return kVersion; }

  void SetStop(UInt32 colour, std::uint32_t index, GFloat32 position);
  void SetKind(std::int32_t k);
  void SetOption(std::int32_t v);
  void SetBlendCurve(std::int32_t i);
  void SetBounds(const GGeoRect<SInt32>& r);
  bool EnsureLookup(std::int32_t n);
  UInt32 RampColour(std::int32_t index) const;
  // Builds the ramp and the per-pixel lookup for the rectangle; false when
  // the rectangle is empty or the lookup cannot be had (nothing is drawn).
  bool Prepare(const GGeoRect<SInt32>& drawRect);
  // Pixels outside the prepared rectangle answer the nearest edge's colour.
  UInt32 ColourAt(std::int32_t x, std::int32_t y) const;
  void Finish(const GGeoRect<SInt32>&) {}

  void Write(GStream& s) const;
  void Read(GStream& s);

  // The blend curves by index and the position mapping (clamp to [0, 1]).
  static GFloat32 Clamp01(GFloat32 x);
  static BlendCurve Curve(std::int32_t i);

  std::int32_t kind = 1;
  std::int32_t option = 0;
  GGeoPoint<GFloat32> start;
  GGeoPoint<GFloat32> end;
  GGeoPoint<GFloat32> direction;
  GFloat32 length = 0;
  GFloat32 invWidth = 0;
  GFloat32 invHeight = 0;
  GGeoRect<SInt32> preparedRect;
  GGeoRect<SInt32> bounds;
  std::unique_ptr<UInt32[]> lookup;
  std::int32_t lookupCount = 0;
  Mapping mapping;
  BlendCurve blendCurve;
  std::int32_t dirty = 1;
  std::int32_t spread = 0;
  std::array<UInt32, kRampSize> ramp;
  std::array<UInt32, kStops> stopColour;
  std::array<GFloat32, kStops> stopPosition;

 private:
  void BuildRamp();
  void ResetDerived();
  UInt32 Lookup(std::int64_t i) const;
};

}  // namespace pdx::guikit
