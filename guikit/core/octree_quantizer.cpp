#include "core/octree_quantizer.h"

#include <algorithm>
#include <new>

#include "core/image.h"

namespace pdx::guikit {

GOctreeQuantizer::GOctreeQuantizer(std::uint32_t max, std::uint8_t leaf)
    : leafLevel(std::clamp<std::uint8_t>(leaf, 1, kLeafLevel)), maxColors(std::max(max, 1u)) {}

GOctreeQuantizer::~GOctreeQuantizer() {
  Free(root);
}

void GOctreeQuantizer::Free(Node* node) {
  if (!node) return;
  for (Node*& c : node->children) {
    Free(c);
    c = nullptr;
  }
  delete node;
}

void GOctreeQuantizer::Insert(Node*& slot, std::int32_t level, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b) {
  if (!slot) {
    Node* n = new (std::nothrow) Node;
    if (!n) return;
    n->level = level;
    n->isLeaf = level >= leafLevel ? 1 : 0;
    if (n->isLeaf) {
      ++leafCount;
    } else {
      n->next = reducible[level];
      reducible[level] = n;
    }
    slot = n;
  }
  Node* n = slot;
  if (n->isLeaf) {
    ++n->pixelCount;
    n->redSum += r;
    n->greenSum += g;
    n->blueSum += b;
    return;
  }
  const int bit = 6 - level;
  const int index = ((r >> bit) & 1) * 4 + ((g >> bit) & 1) * 2 + ((b >> bit) & 1);
  Insert(n->children[index], level + 1, r, g, b);
}

void GOctreeQuantizer::AddColor(std::uint32_t colour) {
  Insert(root, 0, static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
         static_cast<std::uint8_t>(colour));
  while (leafCount > maxColors && ReduceOnce()) {
  }
}

void GOctreeQuantizer::AddImage(const GImage& image) {
  if (image.format != GImage::kARGB) return;
  GColor c;
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      if (image.GetPixel(x, y, c)) AddColor(c.Word() & 0xFFFFFFu);
    }
  }
}

bool GOctreeQuantizer::ReduceOnce() {
  while (leafLevel > 0 && !reducible[leafLevel - 1]) --leafLevel;
  if (leafLevel == 0) return false;  // nothing left to fold
  Node* n = reducible[leafLevel - 1];
  reducible[leafLevel - 1] = n->next;
  n->next = nullptr;
  std::uint32_t folded = 0;
  for (Node*& c : n->children) {
    if (!c) continue;
    n->pixelCount += c->pixelCount;
    n->redSum += c->redSum;
    n->greenSum += c->greenSum;
    n->blueSum += c->blueSum;
    Free(c);
    c = nullptr;
    ++folded;
  }
  n->isLeaf = 1;
  leafCount = leafCount - folded + 1;
  return true;
}

void GOctreeQuantizer::Walk(Node* node, GColor* palette, std::uint32_t& index) {
  if (!node) return;
  if (node->isLeaf) {
    if (node->pixelCount != 0) {
      palette[index].red = static_cast<UInt8>(node->redSum / node->pixelCount);
      palette[index].green = static_cast<UInt8>(node->greenSum / node->pixelCount);
      palette[index].blue = static_cast<UInt8>(node->blueSum / node->pixelCount);
    }
    node->paletteIndex = static_cast<std::uint8_t>(index);
    ++index;
    return;
  }
  for (Node* c : node->children) Walk(c, palette, index);
}

void GOctreeQuantizer::BuildPalette(GColor* palette, std::uint32_t& index) {
  if (palette) Walk(root, palette, index);
}

}  // namespace pdx::guikit
