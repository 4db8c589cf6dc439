// GOctreeQuantizer: reduces the colours of four-byte images to a palette
// of at most maxColors entries. Each colour descends an octree by the bits
// of its red, green and blue; while there are too many leaves, the newest
// interior node of the deepest level is folded into a leaf holding the
// average of its children.
#pragma once

#include <cstdint>

#include "core/color.h"

namespace pdx::guikit {

class GImage;

class GOctreeQuantizer {
 public:
  struct Node {
    std::int32_t level = 0;
    std::int32_t isLeaf = 0;
    std::uint8_t paletteIndex = 0;
    std::uint32_t pixelCount = 0;
    std::uint32_t redSum = 0;
    std::uint32_t greenSum = 0;
    std::uint32_t blueSum = 0;
    Node* children[8] = {};
    Node* next = nullptr;
  };

  static constexpr std::uint8_t kLeafLevel = 6;

  explicit GOctreeQuantizer(std::uint32_t maxColors, std::uint8_t leafLevel = kLeafLevel);
  virtual ~GOctreeQuantizer();
  GOctreeQuantizer(const GOctreeQuantizer&) = delete;
  GOctreeQuantizer& operator=(const GOctreeQuantizer&) = delete;

  // Red in bits 16..23, green 8..15, blue 0..7. A colour whose node cannot
  // be allocated is left out.
  void AddColor(std::uint32_t colour);
  // Every pixel of a four-byte image, alpha ignored.
  void AddImage(const GImage& image);
  // Writes each leaf's average colour at palette[index] (alpha left
  // alone), depth first, and moves index on.
  void BuildPalette(GColor* palette, std::uint32_t& index);

  std::uint32_t LeafCount() const { return leafCount; }
  const Node* Root() const { return root; }

 private:
  void Insert(Node*& slot, std::int32_t level, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // False when no interior node is left to fold.
  bool ReduceOnce();
  static void Free(Node* node);
  void Walk(Node* node, GColor* palette, std::uint32_t& index);

  Node* reducible[6] = {};
  std::uint8_t leafLevel;
  std::uint32_t leafCount = 0;
  Node* root = nullptr;
  std::uint32_t maxColors;
};

}  // namespace pdx::guikit
