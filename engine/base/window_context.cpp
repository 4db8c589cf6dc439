#include "base/window_context.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/engine_hooks.h"
#include "base/engine_idle.h"
#include "base/engine_state.h"
#include "foundation/bundle.h"

namespace pdx {

namespace {

std::intptr_t EmptyRoutine(const WindowNode*, std::int32_t, std::int32_t, std::uint8_t*) {
  return 0;
}
std::intptr_t ReturnZeroRoutine(const WindowNode*, std::int32_t, std::int32_t, std::uint8_t*) {
  return 0;
}

// A value address moved by an offset (addresses may be null while a walk
// has no record yet, so the sum is formed on integers).
std::uint8_t* Offset(std::uint8_t* value, std::intptr_t offset) {
  return reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(value) +
                                         static_cast<std::uintptr_t>(offset));
}

bool HasView() {
  const auto& hook = Engine().Hooks.HasEngineView;
  return hook && hook();
}

void ApplyColorsIfView() {
  if (HasView() && Engine().Hooks.ApplyWindowColors) Engine().Hooks.ApplyWindowColors();
}

void SetTextFontNow(std::uint8_t font) {
  Engine().Windows.TextFont = font;
  if (Engine().Hooks.SetTextFont) Engine().Hooks.SetTextFont(font);
}

void MarkRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return;
  if (const auto& hook = Engine().Hooks.SetNeedsDisplayRect) hook(x, y, w, h);
}

const WindowNode* GetCurrentFensterNode() {
  const auto& hook = Engine().Hooks.GetCurrentFenster;
  return hook ? static_cast<const WindowNode*>(hook()) : nullptr;
}

EditorGeometry GeometryOf(const void* editor) {
  EditorGeometry g;
  const auto& hook = Engine().Hooks.GetEditorGeometry;
  if (editor != nullptr && hook) hook(const_cast<void*>(editor), &g);
  return g;
}

struct Area {
  std::uint16_t bit;
  std::int32_t x, y, w, h;
};

// The window areas that a redraw by parts works on, in their order. The
// content area comes last with bit 0.
std::array<Area, 5> AreasOf(const EditorGeometry& g) {
  return {{{0x800, 0, 0, g.width, g.topOffset},
           {0x4000, 0, 0, g.scrollX, g.scrollY},
           {0x100, 0, g.scrollY, g.scrollX, g.height - g.scrollY},
           {0x200, g.scrollX, g.topOffset, g.width - g.scrollX, g.scrollY - g.topOffset},
           {0, g.scrollX, g.scrollY, g.width - g.scrollX, g.height - g.scrollY}}};
}

bool ContentRowApplies(std::uint16_t mask) {
  if ((mask & 0x400) != 0) return false;
  return mask == 0 || (mask & 0x05) == 0x05;
}

// Marks the areas whose bits are set (the top strip only when there is
// one), each intersected with a clip rectangle when one is given.
void MarkAreas(const EditorGeometry& g, std::uint16_t mask, const NodeBox* clip) {
  const auto areas = AreasOf(g);
  for (std::size_t i = 0; i < 4; ++i) {
    const Area& a = areas[i];
    if ((mask & a.bit) == 0) continue;
    if (a.bit == 0x800 && g.topOffset == 0) continue;
    std::int32_t x = a.x, y = a.y, w = a.w, h = a.h;
    if (clip != nullptr) {
      const std::int32_t l = std::max(x, clip->x), t = std::max(y, clip->y);
      const std::int32_t r = std::min(x + w, clip->x + clip->width);
      const std::int32_t b = std::min(y + h, clip->y + clip->height);
      x = l, y = t, w = r - l, h = b - t;
    }
    MarkRect(x, y, w, h);
  }
}

std::intptr_t DrawFieldRoutine(const WindowNode* field, std::int32_t x, std::int32_t y,
                               std::uint8_t* value) {
  if (const auto& hook = Engine().Hooks.DrawField) hook(field, x, y, value);
  return 0;
}

std::intptr_t CallCurrentRoutine(const WindowNode* node, std::int32_t x, std::int32_t y,
                                 std::uint8_t* value) {
  const WindowRoutine routine = Engine().Windows.CurrentWindowRoutine;
  return routine != nullptr ? routine(node, x, y, value) : 0;
}

// Redraws the field that is the redraw target: fields that draw themselves
// selectively are marked (their box widened by one pixel) instead of drawn.
std::intptr_t RedrawOneField(const WindowNode* field, std::int32_t x, std::int32_t y,
                             std::uint8_t* value) {
  EngineWindowState& w = Engine().Windows;
  const WindowContext& c = w.Context;
  const bool flag_marked = field->FieldKind() == WindowNode::kFlagField && (field->style & 0x40);
  if (flag_marked || (field->kind & (0x10 | 0x1000)) == 0) {
    const std::uint16_t mask = w.UpdateMask;
    w.UpdateMask = kUpdateAll;
    RedrawWindowRect(c.boxX - 1, c.boxY - 1, c.boxWidth + 2, c.boxHeight + 2, 0);
    w.UpdateMask = mask;
    return 0;
  }
  return DrawFieldRoutine(field, x, y, value);
}

std::intptr_t RedrawFieldRoutine(const WindowNode* field, std::int32_t x, std::int32_t y,
                                 std::uint8_t* value) {
  const EngineWindowState& w = Engine().Windows;
  if (w.Context.redrawCurrent != 0) return DrawFieldRoutine(field, x, y, value);
  if (field != w.RedrawTarget) return 0;
  return RedrawOneField(field, x, y, value);
}

std::intptr_t RedrawNodeRoutine(const WindowNode* node, std::int32_t x, std::int32_t y,
                                std::uint8_t* value) {
  EngineWindowState& w = Engine().Windows;
  WindowContext& c = w.Context;
  // Fields go to the field routine; only a node can be redrawn as a node.
  if (node != w.RedrawTarget || node == nullptr || !node->IsNode())
    return WalkNode(node, x, y, value);
  if (node == c.currentEditor && !w.LiveDrawing && w.RedrawLock == -1) {
    if ((w.UpdateMask & 0x4F05) == kUpdateFastPath) {
      if (Engine().Hooks.RedrawView) Engine().Hooks.RedrawView();
      return 0;
    }
    const EditorGeometry g = GeometryOf(node);
    MarkAreas(g, w.UpdateMask, nullptr);
    if ((w.UpdateMask & 0x400) != 0) return 0;
    if (ContentRowApplies(w.UpdateMask)) {
      const Area content = AreasOf(g)[4];
      MarkRect(content.x, content.y, content.w, content.h);
      return 0;
    }
  }
  const std::uint8_t flag = c.redrawCurrent;
  c.redrawCurrent = 1;
  const std::intptr_t r = WalkNode(node, x, y, value);
  c.redrawCurrent = flag;
  return r;
}

std::intptr_t RangeFieldRoutine(const WindowNode* field, std::int32_t, std::int32_t,
                                std::uint8_t* value) {
  const EngineWindowState& w = Engine().Windows;
  if ((field->kind & 0x18) == 0) return 0;
  const std::uint8_t* address = Offset(value, field->value);
  if (address >= w.ValueRangeStart && address < w.ValueRangeEnd) {
    const WindowContext& c = w.Context;
    MarkRect(c.boxX, c.boxY, c.boxWidth, c.boxHeight);
  }
  return 0;
}

std::intptr_t ValueRangeNodeRoutine(const WindowNode* node, std::int32_t x, std::int32_t y,
                                    std::uint8_t* value) {
  EngineWindowState& w = Engine().Windows;
  if (node == nullptr || node->IsEnd() || !node->IsNode() || node->NodeKind() != 129)
    return WalkNode(node, x, y, value);
  const std::uint8_t* address;
  if ((node->kind & 0x10) != 0)
    address = value;
  else if ((node->kind & 0x40) != 0)
    address = reinterpret_cast<const std::uint8_t*>(node->value);
  else
    address = Offset(value, node->value);
  const std::uint8_t* end = Offset(const_cast<std::uint8_t*>(address), node->valueSize);
  if (address >= w.ValueRangeStart && end <= w.ValueRangeEnd) {
    // The whole group lies in the range: draw all its fields at once.
    const WindowRoutine routine = w.CurrentWindowRoutine;
    const WindowRoutine argument = w.CurrentWindowArg;
    const std::uint8_t flag = w.Context.redrawCurrent;
    w.CurrentWindowRoutine = &WalkNode;
    w.CurrentWindowArg = &DrawFieldRoutine;
    w.Context.redrawCurrent = 1;
    const std::intptr_t r = WalkNode(node, x, y, value);
    w.CurrentWindowRoutine = routine;
    w.CurrentWindowArg = argument;
    w.Context.redrawCurrent = flag;
    return r;
  }
  if (end < w.ValueRangeStart || address >= w.ValueRangeEnd) return 0;
  return WalkNode(node, x, y, value);
}

const WindowNode* g_hit_editor = nullptr;

std::intptr_t EditorHitRoutine(const WindowNode* node, std::int32_t x, std::int32_t y,
                               std::uint8_t* value) {
  EngineWindowState& w = Engine().Windows;
  if (node != nullptr && !node->IsEnd() && node->IsNode() &&
      node->NodeKind() == WindowNode::kEditorRecord) {
    const EditorGeometry g = GeometryOf(node);
    const std::int32_t bx = (node->kind & 0x20) != 0 ? node->x : x + node->x;
    const std::int32_t by = (node->kind & 0x20) != 0 ? node->y : y + node->y;
    std::int32_t mx = 0, my = 0;
    if (const auto& hook = Engine().Hooks.GetMousePosition) hook(&mx, &my);
    const WindowContext& c = w.Context;
    const bool in_box = mx >= bx && mx < bx + g.width && my >= by && my < by + g.height;
    const bool in_clip =
        mx >= c.clipLeft && mx < c.clipRight && my >= c.clipTop && my < c.clipBottom;
    if (in_box && in_clip) {
      w.HoverResult = c;
      w.HoverResult.boxX = bx;
      w.HoverResult.boxY = by;
      w.HoverResult.boxWidth = g.width;
      w.HoverResult.boxHeight = g.height;
      w.HoverResult.currentEditor = node;
      g_hit_editor = node;
      w.CurrentWindowRoutine = &ReturnZeroRoutine;
      return 0;
    }
  }
  return WalkNode(node, x, y, value);
}

}  // namespace

EngineWindowState& EngineWindows() {
  return Engine().Windows;
}
WindowContext& CurrentWindowContext() {
  return Engine().Windows.Context;
}
bool HasCurrentEngineWindow() {
  return Engine().Windows.Context.currentNodeList != nullptr;
}

WindowStateScope::WindowStateScope()
    : context_(Engine().Windows.Context),
      routine_(Engine().Windows.CurrentWindowRoutine),
      argument_(Engine().Windows.CurrentWindowArg),
      font_(Engine().Windows.TextFont),
      mode_(Engine().Windows.DrawingMode) {}

WindowStateScope::~WindowStateScope() {
  EngineWindowState& w = Engine().Windows;
  w.Context = context_;
  w.CurrentWindowRoutine = routine_;
  w.CurrentWindowArg = argument_;
  w.DrawingMode = mode_;
  ApplyColorsIfView();
  SetTextFontNow(font_);
}

void SetWindowContext(const WindowContext& record) {
  Engine().Windows.Context = record;
  ApplyColorsIfView();
}

std::intptr_t PushWindowContext(WindowContext* save, const WindowNode* window) {
  WindowContext& c = Engine().Windows.Context;
  if (save != nullptr) *save = c;
  if (window == nullptr) {
    c.editState = 0;
    return 0;
  }
  SetCurrentWindow(window);
  if (c.currentEditor != nullptr && Engine().Hooks.FensterKind &&
      Engine().Hooks.FensterKind(const_cast<WindowNode*>(c.currentEditor)) == 28744) {
    if (Engine().Hooks.RefreshScoreView) Engine().Hooks.RefreshScoreView(0);
  }
  c.editState = 0;
  return 0;
}

void PopWindowContext(const WindowContext& save) {
  SetWindowContext(save);
}

void SetCurrentWindow(const WindowNode* node_list) {
  WindowContext& c = Engine().Windows.Context;
  c.currentNodeList = node_list;
  c.currentEditor = GetCurrentFensterNode();
  c.madeCurrentByte = 0;
  c.currentField = nullptr;
  c.endRoutine = &ReturnZeroRoutine;
}

void SetCurrentWindowArg(const WindowNode* node_list, WindowRoutine value) {
  SetCurrentWindow(node_list);
  Engine().Windows.CurrentWindowArg = value;
}

std::intptr_t WindowPassCore(WindowRoutine routine, WindowRoutine argument, std::uint16_t mask) {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  WindowContext& c = w.Context;
  c.updateMask = mask;
  c.passWord = 0;
  const bool view = HasView();
  if (view) {
    const WindowNode* node = c.currentNodeList;
    const bool plain_node = node != nullptr && (node->kind & 0x80) != 0 && (node->kind & 0x10) == 0;
    NodeBox bounds;
    if (!plain_node && e.Hooks.GetViewBounds && e.Hooks.GetViewBounds(&bounds)) {
      c.boxWidth = bounds.width;
      c.boxHeight = bounds.height;
    }
  }
  c.passWindow = c.currentNodeList;
  c.currentEditor = view ? GetCurrentFensterNode() : c.currentNodeList;
  c.passByte = 0;
  c.endByte = 0;
  w.CurrentWindowArg = argument;
  w.DrawingMode = 0;
  w.CurrentWindowRoutine = routine;
  c.routineSlotA = &EmptyRoutine;
  c.routineSlotB = &EmptyRoutine;
  c.endRoutine = &ReturnZeroRoutine;
  w.TextFont = w.EngineTextFont;
  if (e.Hooks.ResetTextFont) e.Hooks.ResetTextFont(w.EngineTextFont);
  c.savedTextFont = w.TextFont;
  if (e.Hooks.SetColorsAndHilite) e.Hooks.SetColorsAndHilite();
  if (e.Hooks.SetTextStyle) e.Hooks.SetTextStyle(0);
  return routine != nullptr ? routine(c.currentNodeList, 0, 0, w.PassValue) : 0;
}

std::intptr_t WindowPass(WindowRoutine routine, WindowRoutine argument, std::uint16_t mask) {
  struct ClipGuard {
    std::int32_t token = 0;
    ClipGuard() {
      if (Engine().Hooks.SaveClip) token = Engine().Hooks.SaveClip();
    }
    ~ClipGuard() {
      if (Engine().Hooks.RestoreClip) Engine().Hooks.RestoreClip(token);
    }
  } clip;
  return WindowPassCore(routine, argument, mask);
}

std::intptr_t WalkList(const WindowNode* first, std::int32_t x, std::int32_t y,
                       std::uint8_t* value) {
  std::intptr_t r = 0;
  for (const WindowNode* e = first; e != nullptr && !e->IsEnd(); e = e->next)
    r = CallCurrentRoutine(e, x, y, value);
  return r;
}

std::intptr_t WalkNode(const WindowNode* node, std::int32_t x, std::int32_t y,
                       std::uint8_t* value) {
  if (node == nullptr || node->IsEnd()) return 0;
  EngineWindowState& w = Engine().Windows;
  WindowContext& c = w.Context;
  if (!node->IsNode()) {
    if (node->FieldKind() != 3) {
      c.boxX = x + node->x;
      c.boxY = y + node->y;
      c.boxWidth = node->width;
      c.boxHeight = node->height;
      if (w.PassDepth == 0 && !BoxNeedsDrawing(c.boxX, c.boxY, c.boxWidth, c.boxHeight)) return 0;
    }
    c.currentField = node;
    const WindowRoutine field_routine = w.CurrentWindowArg;
    return field_routine != nullptr ? field_routine(node, x, y, value) : 0;
  }
  if ((node->kind & 0x40) != 0) {
    value = reinterpret_cast<std::uint8_t*>(node->value);
    c.editState = reinterpret_cast<std::intptr_t>(node);
  } else {
    value = Offset(value, node->value);
  }
  if ((node->kind & 0x20) != 0) {
    x = node->x;
    y = node->y;
  }
  if ((node->kind & 0x10) != 0 && node->NodeKind() == 150) {
    if ((node->flags & 1) == 0 && c.redrawCurrent == 0 && (c.updateMask & 0x01) == 0) return 0;
    const WindowContext saved = c;
    const std::intptr_t r = WalkList(node->link, x, y, value);
    Engine().Windows.Context = saved;
    ApplyColorsIfView();
    return r;
  }
  return WalkList(node->link, x, y, value);
}

bool BoxNeedsDrawing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  const WindowContext& c = Engine().Windows.Context;
  const std::int32_t l = x - 4, t = y - 4, r = l + width + 8, b = t + height + 8;
  if (!(l < c.clipRight && r > c.clipLeft && t < c.clipBottom && b > c.clipTop)) return false;
  if (HasView()) {
    if (const auto& hook = Engine().Hooks.ViewNeedsDisplayInRect)
      return hook(l, t, width + 8, height + 8);
  }
  return true;
}

void GetNodeBox(const WindowNode* node, std::uint8_t** value, NodeBox* box) {
  if (node == nullptr || !node->IsNode() || (node->kind & 0x10) != 0) return;
  if (value != nullptr) {
    if ((node->kind & 0x40) != 0)
      *value = reinterpret_cast<std::uint8_t*>(node->value);
    else
      *value = Offset(*value, node->value);
  }
  if (box != nullptr) {
    if ((node->kind & 0x20) != 0) {
      box->x = node->x;
      box->y = node->y;
    } else {
      box->x += node->x;
      box->y += node->y;
    }
    if (node->NodeKind() == WindowNode::kEditorRecord) {
      const EditorGeometry g = GeometryOf(node);
      box->width = g.width;
      box->height = g.height;
    } else {
      box->width = node->width;
      box->height = node->height;
    }
  }
}

const WindowNode* FindEditorUnderMouse() {
  WindowStateScope scope;
  g_hit_editor = nullptr;
  WindowPass(&EditorHitRoutine, nullptr, kPassHit);
  const WindowNode* found = g_hit_editor;
  g_hit_editor = nullptr;
  return found;
}

std::intptr_t NodeBoxRoutine(const WindowNode* node, std::int32_t x, std::int32_t y,
                             std::uint8_t* value) {
  EngineWindowState& w = Engine().Windows;
  if (node != nullptr && !node->IsEnd() && node == w.RedrawTarget) {
    std::uint8_t* address = value;
    NodeBox box{x, y, 0, 0};
    GetNodeBox(node, &address, &box);
    if (w.NodeBoxValue == nullptr || address == w.NodeBoxValue) {
      if (w.NodeBoxOutput != nullptr) {
        w.NodeBoxOutput->x = static_cast<std::int16_t>(box.x);
        w.NodeBoxOutput->y = static_cast<std::int16_t>(box.y);
        w.NodeBoxOutput->width = static_cast<std::int16_t>(box.width);
        w.NodeBoxOutput->height = static_cast<std::int16_t>(box.height);
      }
      w.NodeBoxFound = true;
      // Found: the rest of the walk does nothing.
      w.CurrentWindowRoutine = &ReturnZeroRoutine;
      return 0;
    }
  }
  return WalkNode(node, x, y, value);
}

bool LookUpNodeBox(const WindowNode* node, const std::uint8_t* value, NodeBoxRecord* out) {
  EngineWindowState& w = Engine().Windows;
  WindowStateScope scope;
  const WindowNode* const target = w.RedrawTarget;
  w.RedrawTarget = node;
  w.NodeBoxValue = value;
  w.NodeBoxOutput = out;
  w.NodeBoxFound = false;
  WindowPass(&NodeBoxRoutine, &EmptyRoutine, kPassLocate);
  const bool found = w.NodeBoxFound;
  w.RedrawTarget = target;
  w.NodeBoxValue = nullptr;
  w.NodeBoxOutput = nullptr;
  w.NodeBoxFound = false;
  return found;
}

std::intptr_t ReplayClippedCall(const WindowNode* a, std::int32_t b, std::int32_t c,
                                std::uint8_t* d) {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  if (w.Context.updateMask == kPassMessages) return 0;
  const DeferredDrawCall* call = w.ReplayCall;
  if (call == nullptr || call->routine == nullptr) return 0;
  SetTextFontNow(call->textFont);
  w.DrawingMode = call->drawingMode;
  // The clip is put back however the routine leaves.
  struct ClipScope {
    std::int32_t token = 0;
    explicit ClipScope(const NodeBox& clip) {
      EngineHooks& h = Engine().Hooks;
      if (h.SaveClip) token = h.SaveClip();
      if (h.SetClipRect) h.SetClipRect(clip.x, clip.y, clip.width, clip.height);
    }
    ~ClipScope() {
      if (Engine().Hooks.RestoreClip) Engine().Hooks.RestoreClip(token);
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
  } clip(call->clip);
  w.Context.currentEditor = call->editor;
  return call->routine(a, b, c, d);
}

void RedrawWindow(const WindowNode* node_list) {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  if (w.RedrawSuppressed != 0) return;
  WindowContext& c = w.Context;
  const bool current =
      node_list != nullptr && (node_list == c.currentNodeList ||
                               (c.currentEditor != nullptr && node_list == c.currentEditor));
  if (!w.LiveDrawing && current && (w.UpdateMask & kUpdateFastPath) == kUpdateFastPath &&
      w.RedrawLock == -1) {
    if (e.Hooks.RedrawView) e.Hooks.RedrawView();
  } else {
    const WindowRoutine routine = w.CurrentWindowRoutine;
    const WindowRoutine argument = w.CurrentWindowArg;
    const std::uint16_t mode = w.DrawingMode;
    WindowContext saved = c;
    const std::uint8_t font = w.TextFont;
    if (node_list == c.currentNodeList) c.redrawCurrent = 1;
    w.RedrawTarget = node_list;
    WindowPass(&RedrawNodeRoutine, &RedrawFieldRoutine, kPassRedraw);
    saved.savedTextFont = font;
    w.Context = saved;
    ApplyColorsIfView();
    SetTextFontNow(w.Context.savedTextFont);
    w.DrawingMode = mode;
    w.CurrentWindowRoutine = routine;
    w.CurrentWindowArg = argument;
  }
  PushHostValues();
}

void RedrawWindowParts(std::uint16_t mask, const WindowNode* node_list) {
  if (node_list == nullptr) return;
  EngineWindowState& w = Engine().Windows;
  const std::uint16_t saved = w.UpdateMask;
  w.UpdateMask = mask;
  RedrawWindow(node_list);
  w.UpdateMask = saved;
}

void RedrawActiveWindow() {
  RedrawWindow(Engine().Windows.Context.currentNodeList);
  if (Engine().Hooks.RedrawFollowUp) Engine().Hooks.RedrawFollowUp();
}

void RedrawCurrentWindowParts(std::uint16_t mask) {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  const WindowNode* target =
      w.Context.currentEditor != nullptr ? w.Context.currentEditor : w.Context.currentNodeList;
  if (target == nullptr) {
    if (mask == kUpdateAll && e.Hooks.RefreshEditorView) e.Hooks.RefreshEditorView();
    return;
  }
  const std::uint16_t saved = w.UpdateMask;
  w.UpdateMask = mask;
  RedrawWindow(target);
  w.UpdateMask = saved;
  if (mask == kUpdateAll && e.Hooks.RefreshEditorView) e.Hooks.RefreshEditorView();
}

void RedrawWindowRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      std::int32_t margin) {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  if (w.RedrawSuppressed != 0) return;
  if (margin != 0) {
    x -= margin;
    y -= margin;
    width += 2 * margin;
    height += 2 * margin;
  }
  if (width <= 0 || height <= 0) return;
  if (w.UpdateMask == kUpdateAll) {
    MarkRect(x, y, width, height);
    return;
  }
  const EditorGeometry g = GeometryOf(w.Context.currentEditor);
  const NodeBox rect{x, y, width, height};
  MarkAreas(g, w.UpdateMask, &rect);
  if ((w.UpdateMask & 0x400) != 0) return;
  if (w.UpdateMask != 0 && (w.UpdateMask & 0x05) != 0x05) {
    // Draw the fields inside the rectangle at once, clipped to the content.
    std::int32_t right = x + width, bottom = y + height;
    x = std::max(x, g.scrollX);
    y = std::max(y, g.scrollY);
    if (right <= x || bottom <= y) return;
    WindowStateScope scope;
    const std::int16_t depth = w.PassDepth;
    w.PassDepth = 0;
    std::int32_t token = e.Hooks.SaveClip ? e.Hooks.SaveClip() : 0;
    struct Restore {
      std::int32_t token;
      std::int16_t depth;
      ~Restore() {
        if (Engine().Hooks.RestoreClip) Engine().Hooks.RestoreClip(token);
        Engine().Windows.PassDepth = depth;
      }
    } restore{token, depth};
    if (e.Hooks.SetClipRect) e.Hooks.SetClipRect(x, y, right - x, bottom - y);
    w.Context.redrawCurrent = 1;
    WindowPassCore(&WalkNode, &DrawFieldRoutine, kPassImmediate);
    return;
  }
  const Area content = AreasOf(g)[4];
  const std::int32_t l = std::max(x, content.x), t = std::max(y, content.y);
  const std::int32_t r = std::min(x + width, content.x + content.w);
  const std::int32_t b = std::min(y + height, content.y + content.h);
  MarkRect(l, t, r - l, b - t);
}

void RedrawValues(const std::uint8_t* start, std::int32_t length) {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  if (w.RedrawSuppressed != 0) return;
  WindowStateScope scope;
  const std::int32_t phase = e.MessageQueue.EnginePhase;
  const std::uint8_t* const range_start = w.ValueRangeStart;
  const std::uint8_t* const range_end = w.ValueRangeEnd;
  e.MessageQueue.EnginePhase = 0;
  w.Context.redrawCurrent = 0;
  w.ValueRangeStart = start;
  w.ValueRangeEnd = Offset(const_cast<std::uint8_t*>(start), length > 0 ? length : 0);
  WindowPass(&ValueRangeNodeRoutine, &RangeFieldRoutine, kPassValues);
  w.ValueRangeStart = range_start;
  w.ValueRangeEnd = range_end;
  e.MessageQueue.EnginePhase = phase;
}

void InvalidateCurrentField() {
  const WindowContext& c = Engine().Windows.Context;
  if (c.currentField != nullptr) MarkRect(c.boxX, c.boxY, c.boxWidth, c.boxHeight);
}

void DisplayCurrentWindow() {
  if (Engine().Hooks.RedrawView) Engine().Hooks.RedrawView();
}

void DisplayIfNeeded(const WindowNode* window) {
  EngineState& e = Engine();
  void* target = const_cast<WindowNode*>(window);
  if (!e.Hooks.WindowNeedsDisplay || !e.Hooks.WindowNeedsDisplay(target)) return;
  WindowStateScope scope;
  EventHookBefore(0);
  if (e.Hooks.DisplayWindowNow) e.Hooks.DisplayWindowNow(target);
  EventHookAfter(0);
}

void PushHostValues() {
  if (!HasView() || (Engine().Windows.UpdateMask & 0x800) == 0) return;
  if (Engine().Hooks.PushViewHostValues) Engine().Hooks.PushViewHostValues();
}

void GetCurrentViewBounds(NodeBox* rect) {
  if (rect == nullptr) return;
  if (HasView() && Engine().Hooks.GetViewBounds && Engine().Hooks.GetViewBounds(rect)) return;
  *rect = NodeBox{0, 0, 20000, 20000};
}

void WaitForMouseUp() {
  while (Engine().Windows.TrackingFlag) {
    if (ModalEventPump(1) != 0) break;
  }
}

void WaitForMouseDown() {
  while (ModalEventPump(0) == 0) {
  }
}

std::uint32_t BlinkTick() {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  e.MessageQueue.EnginePhase = 3;
  const std::uint32_t now = base::MillisecondsNow();
  if (!w.BlinkStarted || now - w.BlinkTime >= 420) {
    w.BlinkStarted = true;
    w.BlinkTime = now;
    e.MessageQueue.EnginePhase = 13;
    w.BlinkState ^= 1;
    if (e.Hooks.StampIdleTime) e.Hooks.StampIdleTime();
  }
  return w.DisplayTickDeadline;
}

std::int32_t DisplayTick() {
  EngineState& e = Engine();
  EngineWindowState& w = e.Windows;
  w.DisplayTickDue = 0;
  const std::uint32_t now = base::MillisecondsNow();
  if (static_cast<std::int32_t>(now - w.DisplayTickDeadline) >= 0 &&
      e.MessageQueue.TrackingMode == 0 && e.MessageQueue.UMsgDepth == 0) {
    w.DisplayTickDeadline = now + 30;
    w.DisplayTickDue = 1;
  }
  return w.DisplayTickDue;
}

std::intptr_t CallWindowRoutineBare(std::int32_t a, std::int32_t b, std::uint8_t* c) {
  EngineWindowState& w = Engine().Windows;
  const std::uint8_t font = w.TextFont;
  SetTextFontNow(0);
  w.DrawingMode = 0xFFFF;
  // The routine gets the engine's drawing globals in place of a node.
  const std::intptr_t r =
      CallCurrentRoutine(reinterpret_cast<const WindowNode*>(&Engine().Windows), a, b, c);
  w.DrawingMode = 0;
  SetTextFontNow(font);
  return r;
}

void Beep(std::int32_t duration) {
  if (Engine().Hooks.SysBeep) Engine().Hooks.SysBeep(duration);
}

void LoadNamedImage(NamedImage* record) {
  if (record == nullptr || record->image) return;
  const foundation::Bundle& bundle = foundation::Bundle::Main();
  auto path = bundle.PathForResource(record->name);
  if (!path) path = bundle.PathForResource(record->name, "tiff");
  if (!path) return;
  const auto& create = Engine().Hooks.CreateImageFromFile;
  if (!create) return;
  record->image = create(path->string());
  if (!record->image) return;
  record->width = record->image->width;
  record->height = record->image->height;
}

namespace {

std::int32_t TileImage(NamedImage* record, std::int32_t x, std::int32_t y, std::int32_t w,
                       std::int32_t h, std::int32_t offset_x, std::int32_t offset_y, bool aligned) {
  LoadNamedImage(record);
  if (record == nullptr || !record->image) return 0;
  const auto iw = static_cast<std::int32_t>(record->width);
  const auto ih = static_cast<std::int32_t>(record->height);
  if (iw <= 0 || ih <= 0) return 0;
  if (w < 0) w = iw - (aligned ? offset_x : 0);
  if (h < 0) h = ih - (aligned ? offset_y : 0);
  const WindowContext& c = Engine().Windows.Context;
  const std::int32_t l = std::max<std::int32_t>(x, c.clipLeft);
  const std::int32_t t = std::max<std::int32_t>(y, c.clipTop);
  const std::int32_t r = std::min<std::int32_t>(x + w, c.clipRight);
  const std::int32_t b = std::min<std::int32_t>(y + h, c.clipBottom);
  if (r <= l || b <= t) return 1;
  // The first tile: on the grid counted from the offset, or at the corner.
  auto grid_start = [](std::int32_t from, std::int32_t origin, std::int32_t step) {
    std::int32_t d = from - origin;
    std::int32_t k = d >= 0 ? d / step : -((-d + step - 1) / step);
    return origin + k * step;
  };
  const std::int32_t x0 = aligned ? x - offset_x : grid_start(l, offset_x, iw);
  const std::int32_t y0 = aligned ? y - offset_y : grid_start(t, offset_y, ih);
  const auto& draw = Engine().Hooks.DrawImage;
  std::int32_t token = Engine().Hooks.SaveClip ? Engine().Hooks.SaveClip() : 0;
  if (Engine().Hooks.SetClipRect) Engine().Hooks.SetClipRect(l, t, r - l, b - t);
  for (std::int32_t ty = y0; ty < b; ty += ih) {
    if (ty + ih <= t) continue;
    for (std::int32_t tx = x0; tx < r; tx += iw) {
      if (tx + iw <= l) continue;
      if (draw)
        draw(record->image.get(), static_cast<float>(tx), static_cast<float>(ty),
             static_cast<float>(iw), static_cast<float>(ih));
    }
  }
  if (Engine().Hooks.RestoreClip) Engine().Hooks.RestoreClip(token);
  return 1;
}

}  // namespace

std::int32_t TileNamedImage(NamedImage* record, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, std::int32_t offset_x, std::int32_t offset_y) {
  return TileImage(record, x, y, w, h, offset_x, offset_y, false);
}

std::int32_t DrawNamedImageAligned(NamedImage* record, std::int32_t x, std::int32_t y,
                                   std::int32_t w, std::int32_t h) {
  return TileImage(record, x, y, w, h, 0, 0, true);
}

}  // namespace pdx
