#include "core/pixel_blend.h"

#include <algorithm>
#include <cstdlib>

#include "core/angles.h"

namespace pdx::guikit {
namespace {

using I = std::int32_t;

std::uint8_t U8(I v) {
  return static_cast<std::uint8_t>(v);
}

// The three components of a colour by index.
I Comp(const GColor& c, int i) {
  return i == 0 ? c.red : i == 1 ? c.green : c.blue;
}
void SetComp(GColor& c, int i, I v) {
  (i == 0 ? c.red : i == 1 ? c.green : c.blue) = U8(v);
}

// Finishes a kind's result r under the channel mask.
void Mix(GColor& out, const GColor& b, const GColor& r, I srcAlpha, I op, std::uint8_t mask) {
  const I k = ((srcAlpha + 1) * op) >> 8;
  if (k == 0) return;
  if (mask == 8) {
    out.alpha = k == 255 ? 255 : U8(std::max<I>(k, b.alpha));
    return;
  }
  GColor o = b;
  if (k == 255) {
    o.red = r.red;
    o.green = r.green;
    o.blue = r.blue;
    if (mask == 15) o.alpha = 255;
  } else {
    for (int i = 0; i < 3; ++i) {
      SetComp(o, i, ((Comp(r, i) + 1) * k + (255 - k) * (Comp(b, i) + 1)) >> 8);
    }
    if (mask == 15) o.alpha = U8(std::max<I>(k, b.alpha));
  }
  out = o;
}

GColor Posterize(const GPaint& p, const GColor& s, I x, I y) {
  GColor r = s;
  const I n = p.noise;
  if (n == 0) {
    for (int i = 0; i < 3; ++i) SetComp(r, i, Comp(s, i) & ~7);
    return r;
  }
  const GNoiseTables& t = GetNoiseTables();
  auto mod1024 = [](I v) { return static_cast<std::size_t>(((v % 1024) + 1024) % 1024); };
  for (int i = 0; i < 3; ++i) {
    I v = Comp(s, i);
    if (v >= 248) continue;
    const I ta = static_cast<I>(9.0 * t.a[mod1024(x + 4 * y + t.index[mod1024(x + i)])]);
    if (v % 8 <= ta) v += 8;
    const I u = static_cast<I>(2.0 * n * t.b[mod1024(y + 4 * x + t.index[mod1024(y + i)])] + 0.5);
    v = std::clamp((u - n) * 8 + v, 0, 255) & ~7;
    SetComp(r, i, v);
  }
  return r;
}

// Hue, saturation and lightness kinds: takes each from back or source.
GColor HslMix(const GColor& b, const GColor& s, bool hueS, bool satS, bool lightS) {
  I bh, bs, bl, sh, ss, sl;
  GColor::GetHSL(b, bh, bs, bl);
  GColor::GetHSL(s, sh, ss, sl);
  GColor r = s;
  GColor::SetHSL(hueS ? sh : bh, satS ? ss : bs, lightS ? sl : bl, r);
  return r;
}

void Custom(GPaint& p, void* out, const void* b, const void* s, I x, I y) {
  if (!p.callback) return;
  CallbackRecord rec{&p, 3, out, const_cast<void*>(b), const_cast<void*>(s), x, y};
  p.callback(p.callbackData, &rec);
}

}  // namespace

void BlendPixel(GPaint& p, GColor* outp, const GColor* backp, const GColor* srcp, I x, I y) {
  const std::uint8_t mask = p.channels;
  if (mask != 15 && mask != 7 && mask != 8) return;
  const I op = p.alpha;
  const GColor b = *backp;
  const GColor s = *srcp;
  GColor& out = *outp;
  const bool colour = mask != 8;
  const bool alpha = mask != 7;
  GColor r = s;
  switch (p.kind) {
    case 0:
      if (colour) out.red = out.green = out.blue = 255;
      if (alpha) out.alpha = U8(op);
      return;
    case 1: {
      if (mask == 8) {
        out.alpha = s.alpha;
        return;
      }
      if (op == 255) {
        out.red = s.red;
        out.green = s.green;
        out.blue = s.blue;
        if (mask == 15) out.alpha = s.alpha;
        return;
      }
      const I k = std::min<I>(op, s.alpha);
      for (int i = 0; i < 3; ++i) {
        SetComp(out, i, (k * (Comp(s, i) + 1) + (255 - k) * (Comp(b, i) + 1)) >> 8);
      }
      if (mask == 15) out.alpha = s.alpha;
      return;
    }
    case 3: {
      const I k = ((b.alpha + 1) * op) >> 8;
      if (colour) {
        for (int i = 0; i < 3; ++i) {
          SetComp(out, i, ((255 - k) * (Comp(s, i) + 1) + k * (Comp(b, i) + 1)) >> 8);
        }
      }
      if (alpha) out.alpha = std::max(b.alpha, s.alpha);
      return;
    }
    case 4:
    case 5:
    case 7: {
      I k;
      if (p.kind == 4) {
        k = ((b.alpha + 1) * op) >> 8;
      } else {
        k = ((s.alpha + 1) * op) >> 8;
        if (p.kind == 7) k = 255 - k;
      }
      if (colour) {
        for (int i = 0; i < 3; ++i) {
          const I base = p.kind == 4 ? Comp(s, i) : Comp(b, i);
          SetComp(out, i, (k * (base + 1)) >> 8);
        }
      }
      if (alpha) out.alpha = std::min(b.alpha, s.alpha);
      return;
    }
    case 2:
    case 6:
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 25:
    case 26:
    case 29:
    case 30:
      for (int i = 0; i < 3; ++i) {
        const I bc = Comp(b, i);
        const I sc = Comp(s, i);
        I v = 0;
        switch (p.kind) {
          case 8:
            v = (bc * sc) >> 8;
            break;
          case 9:
            v = 255 - (((255 - bc) * (255 - sc)) >> 8);
            break;
          case 10:
            v = (bc * (255 - (255 - sc) * (255 - bc) / 255) + (255 - bc) * (bc * sc / 255)) / 255;
            break;
          case 11:
            v = std::min(bc + sc, 255);
            break;
          case 12:
            v = std::max(bc - sc, 0);
            break;
          case 13:
            v = std::abs(bc - sc);
            break;
          case 14:
            v = std::min(bc, sc);
            break;
          case 15:
            v = std::max(bc, sc);
            break;
          case 16:
            v = s.red > 127 ? std::max(bc - sc, 0) : std::min(bc + sc, 255);
            break;
          case 17:
            v = sc > 127 ? 255 - (((255 - bc) * (255 - sc)) >> 7) : (bc * sc) >> 7;
            break;
          case 25:
            v = sc == 0 ? 1 : 0;
            break;
          case 26:
            v = bc | sc;
            break;
          case 29:
            v = op != 255 ? (bc * sc) >> 8 : (sc * sc) >> 8;
            break;
          case 30:
            v = op != 255 ? 255 - (((255 - bc) * (255 - sc)) >> 8)
                          : 255 - (((255 - sc) * (255 - sc)) >> 8);
            break;
          default:
            break;
        }
        SetComp(r, i, v);
      }
      break;
    case 20:
      r = HslMix(b, s, true, false, false);
      break;
    case 21:
      r = HslMix(b, s, false, true, false);
      break;
    case 22:
      r = HslMix(b, s, false, false, true);
      break;
    case 23:
      r = HslMix(b, s, true, true, false);
      break;
    case 24: {
      // The data word holds the colour's address; without one nothing is added.
      const auto* c = reinterpret_cast<const GColor*>(p.callbackData);
      if (!c) return;
      for (int i = 0; i < 3; ++i) SetComp(r, i, std::min(Comp(s, i) + Comp(*c, i), 255));
      break;
    }
    case 27:
      out.alpha = s.alpha;
      out.red = U8(b.red ^ s.red);
      out.green = U8(b.green ^ s.green);
      out.blue = U8(b.blue ^ s.blue);
      return;
    case 28:
      out.alpha = b.alpha;
      out.red = U8(b.red ^ 0x85);
      out.green = U8(b.green ^ 0x85);
      out.blue = U8(b.blue ^ 0x85);
      return;
    case 31:
      Custom(p, outp, backp, srcp, x, y);
      return;
    case 32:
      r = Posterize(p, s, x, y);
      break;
    case 33: {
      const I t = GRandNext() & 255;
      const I k = t > op ? 0 : s.alpha;
      if (colour) {
        for (int i = 0; i < 3; ++i) {
          SetComp(out, i, ((Comp(b, i) + 1) * (255 - k) + (Comp(s, i) + 1) * k) >> 8);
        }
      }
      if (alpha) out.alpha = std::max(b.alpha, s.alpha);
      return;
    }
    default:  // 18, 19 and unknown kinds
      return;
  }
  Mix(out, b, r, s.alpha, op, mask);
}

void BlendGrayPixel(GPaint& p, std::uint8_t* out, const std::uint8_t* back,
                    const std::uint8_t* source, I x, I y) {
  const I op = p.alpha;
  const I b = *back;
  const I g = *source;
  auto mix = [&](I r) { *out = op > 254 ? U8(r) : U8((op * (r + 1) + (255 - op) * (b + 1)) >> 8); };
  switch (p.kind) {
    case 0:
      *out = U8(op);
      break;
    case 1:
      if (op == 255) *out = U8(g);
      break;
    case 2:
    case 6:
      mix(g);
      break;
    case 8:
      mix((b * g) >> 8);
      break;
    case 14:
      mix(std::min(b, g));
      break;
    case 15:
      mix(std::max(b, g));
      break;
    case 31:
      Custom(p, out, back, source, x, y);
      break;
    default:
      break;
  }
}

void BlendColorIntoGray(GPaint& p, std::uint8_t* out, const std::uint8_t* back,
                        const GColor* source, I x, I y) {
  const I op = p.alpha;
  const I b = *back;
  const GColor s = *source;
  auto grayMix = [&](I k, I v) {
    if (k == 255) {
      *out = U8(v);
    } else if (k != 0) {
      *out = U8((k * (v + 1) + (255 - k) * (b + 1)) >> 8);
    }
  };
  const I k = ((s.alpha + 1) * op) >> 8;
  switch (p.kind) {
    case 0:
      *out = U8(op);
      break;
    case 1:
      if (op == 255) *out = U8((s.red + s.green + s.blue) / 3);
      break;
    case 2:
    case 6:
      grayMix(k, static_cast<I>(GColor::GetLuminance(s)));
      break;
    case 8: {
      const GColor m(s.alpha, U8((b * s.red) >> 8), U8((b * s.green) >> 8), U8((b * s.blue) >> 8));
      grayMix(k, static_cast<I>(GColor::GetLuminance(m)));
      break;
    }
    case 14:
      grayMix(op, std::min(b, static_cast<I>(GColor::GetLuminance(s))));
      break;
    case 31:
      Custom(p, out, back, source, x, y);
      break;
    default:
      break;
  }
}

void BlendGrayIntoColor(GPaint& p, GColor* out, const GColor* back, const std::uint8_t* source, I x,
                        I y) {
  const I op = p.alpha;
  const GColor b = *back;
  const I g = *source;
  auto colourMix = [&](I v) {
    if (op == 255) {
      *out = GColor(255, U8(v), U8(v), U8(v));
    } else if (op != 0) {
      GColor o;
      for (int i = 0; i < 3; ++i)
        SetComp(o, i, (op * (v + 1) + (255 - op) * (Comp(b, i) + 1)) >> 8);
      o.alpha = U8(std::max<I>(op, b.alpha));
      *out = o;
    }
  };
  switch (p.kind) {
    case 0:
      *out = GColor(U8(op), 255, 255, 255);
      break;
    case 1:
      if (op == 255) *out = GColor(255, U8(g), U8(g), U8(g));
      break;
    case 2:
    case 6:
      colourMix(g);
      break;
    case 8:
      colourMix((((b.red + b.green + b.blue) / 3) * g) >> 8);
      break;
    case 14:
      colourMix((std::min<I>(b.red, g) + std::min<I>(b.green, g) + std::min<I>(b.blue, g)) / 3);
      break;
    case 31:
      Custom(p, out, back, source, x, y);
      break;
    default:
      break;
  }
}

namespace {

// The shared row protocol: span notification, the kinds that draw nothing,
// the custom kind's counter, then the per-pixel operation at x = index.
template <typename Out, typename Src, typename PixelOp>
void BlendRow(GPaint& p, Out* out, const Out* back, const Src* source, I count, I y, bool checkMask,
              PixelOp op) {
  p.BeginSpan(count, y);
  if (p.kind > GPaint::kMaxKind || p.kind == 18 || p.kind == 19) return;
  if (checkMask && p.channels != 15 && p.channels != 7 && p.channels != 8) return;
  if (p.kind == GPaint::kCustomKind) {
    for (I i = 0; i < count; ++i) Custom(p, out + i, back + i, source + i, count + i, y);
  } else {
    for (I i = 0; i < count; ++i) op(p, out + i, back + i, source + i, i, y);
  }
  p.EndSpan();
}

}  // namespace

void BlendColorRow(GPaint& p, GColor* out, const GColor* back, const GColor* source, I count, I y) {
  BlendRow(p, out, back, source, count, y, true, BlendPixel);
}
void BlendGrayRow(GPaint& p, std::uint8_t* out, const std::uint8_t* back,
                  const std::uint8_t* source, I count, I y) {
  BlendRow(p, out, back, source, count, y, false, BlendGrayPixel);
}
void BlendGrayIntoColorRow(GPaint& p, GColor* out, const GColor* back, const std::uint8_t* source,
                           I count, I y) {
  BlendRow(p, out, back, source, count, y, false, BlendGrayIntoColor);
}
void BlendColorIntoGrayRow(GPaint& p, std::uint8_t* out, const std::uint8_t* back,
                           const GColor* source, I count, I y) {
  BlendRow(p, out, back, source, count, y, false, BlendColorIntoGray);
}

}  // namespace pdx::guikit
