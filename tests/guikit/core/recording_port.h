// A port that records the pixels handed to it, for tests of the shape
// operations and drawables without an image.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/image.h"
#include "core/port.h"

namespace pdx::guikit::testing {

class RecordingPort : public GPort {
 public:
  RecordingPort() { clip = {0, 0, 1000, 1000}; }
  void CopyImageRect(GImage*, SInt32, SInt32, SInt32, SInt32, SInt32, SInt32) override {}
  void DrawDrawable(GDrawable*) override { ++drawables; }
  GRP<GImage> CopyToImage(const GGeoRect<GFloat32>&) override { return {}; }
  void FillPixel(SInt32 x, SInt32 y, GColor c) override { filled[{x, y}] = c; }
  void StrokePixel(SInt32 x, SInt32 y, GColor c) override { stroked[{x, y}] = c; }
  void DrawString(SInt32 x, SInt32 y, const char* text) override {
    strings.push_back({{x, y}, text});
  }
  void GetSize(GGeoPoint<GFloat32>& out) const override { out = {1000, 1000}; }

  GColor Filled(SInt32 x, SInt32 y) { return filled[std::make_pair(x, y)]; }
  GColor Stroked(SInt32 x, SInt32 y) { return stroked[std::make_pair(x, y)]; }

  std::map<std::pair<SInt32, SInt32>, GColor> filled;
  std::map<std::pair<SInt32, SInt32>, GColor> stroked;
  std::vector<std::pair<std::pair<SInt32, SInt32>, std::string>> strings;
  int drawables = 0;
};

}  // namespace pdx::guikit::testing
