// GView: the base of every view, control and editor element. A view is a
// rectangle in a tree whose root is the editor's root view (GBaseView); it
// keeps its geometry in root coordinates, its children in drawing order,
// four tri-state flags (0 off, 1 latent, 2 on), a dirty rectangle, an
// optional value tip, attachments that may veto its operations, and its
// creation time. Its virtual operations are the framework's public
// operations, empty hooks for subclasses, coordinate conversions and
// forwarders to the root view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/attachments.h"
#include "core/callback.h"
#include "core/date_time.h"
#include "core/geometry.h"
#include "core/input_events.h"
#include "core/ref_counted.h"
#include "core/view_desc.h"

namespace pdx::guikit {

using GPointF = GGeoPoint<GFloat32>;
using GRectF = GGeoRect<GFloat32>;

class GBaseView;
class GImage;  // the image buffer (platform layer)
class GPort;   // the drawing port
class GToolTip;
class GMenuItem;

// A scroll request: flag bits (see GView::Scroll), an x and a y distance,
// and whether attachments hear it first.
struct GScrollRequest {
  std::uint32_t flags = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t notify = 0;
};

class GView;

// Framework-wide input records beside GCurrentInput (the modifier word and
// pointer position in root coordinates): the last hover position in the
// hovered view's local coordinates, and 1 between a press and its release.
GGeoPoint<GFloat32>& LastLocalPointer();
std::int32_t& ButtonDown();

// Makes a view's value tip: installed by the platform layer's tool tips.
// Without it (or when it answers null) a view has no tip.
using GToolTipFactory = GToolTip* (*)(GView* view, std::int32_t style);
void SetToolTipFactory(GToolTipFactory factory);

// Attachment message codes the view sends before or around its operations.
enum GViewMessage : std::int32_t {
  kMsgBroadcastAmount = -1001,
  kMsgBroadcastPair = -1002,
  kMsgVisibility = -1003,
  kMsgEnable = -1004,
  kMsgSelect = -1005,
  kMsgOpenState = -1006,
  kMsgResizeBy = -1007,
  kMsgOffsetBy = -1008,
  kMsgFrameMoved = -1009,
  kMsgBroadcastWord = -1010,
  kMsgNotifyWordAlways = -1011,
  kMsgFocus = -1014,
  kMsgConfirm = -1015,
  kMsgDrawSelf = -1016,
  kMsgSubviewAdded = -1017,
  kMsgBroadcastPlain = -1018,
  kMsgNotifyWord = -1019,
  kMsgScroll = -1020,
  kMsgMouseDown = -1021,
  kMsgMouseDoubleClick = -1022,
  kMsgMouseDragged = -1023,
  kMsgOtherMouseDown = -1024,
  kMsgUpdateHover = -1026,
  kMsgInitialise = -1028,
  kMsgPlaceInParent = -1029,
  kMsgRootOpen = -1030,
  kMsgMouseUp = -1031,
  kMsgSignal = -1032,
};

// Bits of GView::flags.
enum GViewFlag : std::uint32_t {
  kViewSelected = 1u << 0,
  kViewOpen = 1u << 1,
  kViewPlaced = 1u << 2,
  kViewDirty = 1u << 3,
  kViewInitialised = 1u << 4,
};

class GView : public GAttachmentOwner, public GRefCounted {
 public:
  using Children = std::vector<GView*>;

  GView(GView* parent, const GViewDesc& desc);
  // A description from the frame truncated to integers (left, top, width,
  // height), anchored left and top.
  GView(GView* parent, std::int32_t id, const GRectF* frame, std::int32_t shown,
        std::int32_t enabled);
  ~GView() override;

  // A view in a tree is owned by its parent: counting it would delete it
  // twice, so the count refuses it (and asserts in debug builds).
  void AddRef() override;
  int Release() override;

  // --- slots 4-70 ---
  virtual std::int32_t Open(std::int32_t enable, std::int32_t show, std::int32_t place);
  virtual void SetSize(GPointF size, bool redraw);
  virtual void Resize(GPointF delta, bool redraw);
  virtual void MoveTo(GPointF position, bool redraw);
  virtual void Move(GPointF delta, bool redraw);
  virtual void SetRequestedFrame(const GRectF& rect);
  virtual std::int32_t SetVisibleRect(const GRectF& rect);
  virtual void GrowRequestedFrame(GFloat32 dx, GFloat32 dy);
  virtual void TakeKeyFocus();
  virtual void BringToFront();
  virtual void SignalAlias(std::int32_t word) { Signal(word); }
  virtual void Reparent(GView* newParent, std::int32_t position);
  virtual GFloat32 GetMinWidth();
  virtual GFloat32 GetPreferredWidth();
  virtual GFloat32 GetMaxWidth();
  virtual GFloat32 GetMinHeight();
  virtual GFloat32 GetPreferredHeight();
  virtual GFloat32 GetMaxHeight();
  virtual void GetWindowFrame(GRectF& out);
  virtual void GetWindowOrigin(GPointF& out);
  virtual void RenderToImage(std::int32_t pixelFormat, GRP<GImage>& out);
  virtual void ReservedHook1() {}
  virtual void ReservedHook2() {}
  virtual void ReservedHook3() {}
  virtual void ScrollBy(std::uint32_t flags, GPointF delta, bool redraw);
  virtual void Place(const GRectF* clip, bool redraw);
  virtual void BroadcastPairAlias(std::int32_t a, std::int32_t b, bool redraw) {
    BroadcastPair(a, b, redraw);
  }
  virtual std::int32_t ConfirmAll();
  virtual void GetLocalBounds(GRectF& out);
  virtual void GetContentOrigin(GPointF& out);
  virtual void GetContentSize(GPointF& out) { out = contentSize; }
  virtual void AddSubview(GView* child);
  virtual void RemoveSubview(GView* child);
  virtual Children::iterator SubviewsBegin() { return children.begin(); }
  virtual Children::iterator SubviewsEnd() { return children.end(); }
  virtual Children::const_iterator SubviewsBegin() const { return children.begin(); }
  virtual Children::const_iterator SubviewsEnd() const { return children.end(); }
  virtual void DeleteAllSubviews();
  virtual GView* GetTargetView();
  virtual void Enable(bool redraw) { SetEnableState(2, redraw); }
  virtual void Disable(bool redraw) { SetEnableState(0, redraw); }
  virtual void SpareOn(bool redraw) { SetSpareState(2, redraw); }
  virtual void SpareOff(bool redraw) { SetSpareState(0, redraw); }
  virtual void MarkOpen(bool redraw) { SetOpenState(2, redraw); }
  virtual void MarkClosed(bool redraw) { SetOpenState(0, redraw); }
  virtual void Select(bool redraw) { SetSelected(true, redraw); }
  virtual void Deselect(bool redraw) { SetSelected(false, redraw); }
  virtual void Show(bool redraw) { SetVisibilityState(2, redraw); }
  virtual void Hide(bool redraw) { SetVisibilityState(0, redraw); }
  virtual void* GetRootHandle();
  virtual std::int32_t DrawsAlone() { return 0; }
  virtual std::int32_t GetUserWord() { return userWord; }
  virtual void SetUserWord(std::int32_t word) { userWord = word; }
  virtual void SetRootDesignated(bool on);
  virtual std::int32_t GetPort(GRP<GPort>& out);
  virtual void Draw(GPort& port);
  virtual void DrawRect(GPort& port, const GRectF& rect);
  virtual void ReleasePort(GRP<GPort>& port);
  virtual void InvalidateAll(bool on) { InvalidateRootRect(frame, on); }
  virtual void InvalidateRootRect(const GRectF& rect, bool on);
  virtual void GetDirtyRect(GRectF& out) { out = dirtyRect; }
  virtual void ClearDirtyRect();
  virtual void Invalidate() { InvalidateAll(true); }
  virtual void InvalidateRect(const GRectF& rect);
  virtual void Refresh();
  virtual std::int32_t PreparePort(GPort& port);
  virtual std::int32_t DrawNow(GPort* port, const GRectF* rect, GView* view, bool withChildren);

  // --- slots 71-98 ---
  virtual void SetValueTip(bool on, std::intptr_t textWord, std::int32_t styleWord);
  virtual void LocalToRoot(GPointF& p);
  virtual void LocalToWindow(GPointF& p);
  virtual void LocalToScreen(GPointF& p);
  virtual void RootToLocal(GPointF& p);
  virtual void RootToWindow(GPointF& p);
  virtual void RootToScreen(GPointF& p);
  virtual void WindowToLocal(GPointF& p);
  virtual void WindowToRoot(GPointF& p);
  virtual void WindowToScreen(GPointF& p);
  virtual void ScreenToLocal(GPointF& p);
  virtual void ScreenToRoot(GPointF& p);
  virtual void ScreenToWindow(GPointF& p);
  virtual void LocalRectToRoot(GRectF& r);
  virtual void BroadcastAmount(GFloat32 amount);
  virtual void BroadcastPair(std::int32_t a, std::int32_t b, bool redraw);
  virtual void SetVisibilityState(std::int32_t state, bool redraw);
  virtual void SetSelected(bool on, bool redraw);
  virtual void SetSpareState(std::int32_t state, bool redraw);
  virtual void SetEnableState(std::int32_t state, bool redraw);
  virtual void SetOpenState(std::int32_t state, bool redraw);
  virtual void ResizeBy(GPointF delta);
  virtual void OffsetBy(GPointF delta);
  virtual void BroadcastWord(std::int32_t word);
  virtual void FrameMoved();
  virtual void BroadcastPlain();
  virtual GPointF Scroll(const GScrollRequest& request);
  virtual void Signal(std::int32_t word);

  // --- slots 99-118: events and framework steps ---
  virtual std::int32_t MouseDown(GMouseDownEvent& event);
  virtual std::int32_t MouseDoubleClick(GMouseDownEvent& event);
  virtual std::int32_t MouseUp(GMouseUpEvent& event);
  virtual std::int32_t MouseDragged(GMouseDragEvent& event);
  virtual std::int32_t OtherMouseDown(GMouseDownEvent& event);
  virtual std::int32_t ScrollWheel(GScrollWheelEvent& event);
  virtual std::int32_t TargetEvent(GInputEvent& event) { return OnTargetEvent(event); }
  virtual void DrawSelf(GPort& port);
  virtual std::int32_t Initialise();
  virtual std::int32_t Opened() { return OnOpened(); }
  virtual std::int32_t Confirm();
  virtual std::int32_t UpdateHover(GPointF point, std::int32_t state);
  virtual std::int32_t SetFocusState(std::int32_t state);
  virtual void PlaceInParent(const GRectF* clip, bool redraw);
  virtual void SubviewAdded(GView* child);
  virtual void NotifyWord(std::intptr_t word);
  virtual std::int32_t KeyDown(GKeyEvent& event) { return OnKeyDown(event); }
  virtual std::int32_t ModifiersChanged(GInputEvent& event);
  virtual void NotifyWordAlways(std::int32_t word);
  virtual GFloat32 QueryAt(GPointF point);

  // --- slots 119-155: hooks for subclasses ---
  virtual void DrawContent(GPort& /*port*/) {}
  virtual void RedrawContent(GPort& port) { DrawContent(port); }
  virtual void GetDrawBounds(GRectF& out) { GetLocalBounds(out); }
  virtual void OnBroadcastPair(std::int32_t /*a*/, std::int32_t /*b*/) {}
  virtual void OnVisibilityChanged(bool /*visible*/) {}
  virtual void OnSpare() {}
  virtual void OnSelectionChanged(bool /*selected*/) {}
  virtual void OnEnableChanged(bool /*enabled*/) {}
  virtual void OnOpenChanged(bool /*open*/) {}
  virtual void OnResized() {}
  virtual void OnBroadcastWord(std::int32_t /*word*/) {}
  virtual void OnOffset() {}
  virtual void OnFrameMoved() {}
  virtual void OnBroadcastPlain() {}
  virtual void OnScrolled(GPointF /*delta*/) {}
  virtual void OnSignal(std::int32_t /*word*/) {}
  virtual std::int32_t OnMouseUp(GMouseUpEvent& /*event*/) { return 0; }
  virtual std::int32_t OnMouseDown(GMouseDownEvent& /*event*/) { return 0; }
  virtual std::int32_t OnMouseDragged(GMouseDragEvent& /*event*/) { return 0; }
  virtual std::int32_t OnOtherMouseDown(GMouseDownEvent& /*event*/) { return 0; }
  virtual std::int32_t OnMouseDoubleClick(GMouseDownEvent& /*event*/) { return 0; }
  virtual std::int32_t OnScrollWheel(GScrollWheelEvent& /*event*/) { return 0; }
  virtual std::int32_t OnTargetEvent(GInputEvent& /*event*/) { return 0; }
  virtual std::int32_t OnInitialise() { return 1; }
  virtual std::int32_t OnOpened() { return 1; }
  virtual std::int32_t AcceptsHit(GPointF /*point*/) { return 1; }
  virtual std::int32_t OnHover(GPointF /*point*/, std::int32_t /*state*/) { return 0; }
  virtual std::int32_t OnFocusChanged(std::int32_t /*state*/) { return 0; }
  virtual void OnPlaced(const GRectF* /*clip*/) {}
  virtual void OnSubviewAdded(GView* /*child*/) {}
  virtual void OnNotifyWord(std::intptr_t /*word*/) {}
  virtual std::int32_t OnKeyDown(GKeyEvent& /*event*/) { return 0; }
  virtual std::int32_t OnModifiersChanged(GInputEvent& /*event*/) { return 0; }
  virtual void OnBroadcastAmount(GFloat32 /*amount*/) {}
  virtual void OnNotifyWordAlways(std::int32_t /*word*/) {}
  virtual void OnSpare2() {}
  virtual GFloat32 OnQueryAt(GPointF /*point*/) { return 0.0f; }

  // --- slots 156-174 ---
  virtual void SetMinWidth(GFloat32 v) { minSize.x = v; }
  virtual void SetPreferredWidth(GFloat32 v) { preferredSize.x = v; }
  virtual void SetMaxWidth(GFloat32 v) { maxSize.x = v; }
  virtual void SetMinHeight(GFloat32 v) { minSize.y = v; }
  virtual void SetPreferredHeight(GFloat32 v) { preferredSize.y = v; }
  virtual void SetMaxHeight(GFloat32 v) { maxSize.y = v; }
  virtual void SetExtraWidthA(GFloat32 v) { extraSizeA.x = v; }
  virtual void SetExtraHeightA(GFloat32 v) { extraSizeA.y = v; }
  virtual void SetExtraWidthB(GFloat32 v) { extraSizeB.x = v; }
  virtual void SetExtraHeightB(GFloat32 v) { extraSizeB.y = v; }
  virtual void SetScrollStep(GPointF step) { scrollStep = step; }
  virtual void SetRootMode(std::int32_t mode);
  virtual std::int32_t GetRootMode();
  virtual std::int32_t IsControl() { return 0; }
  virtual std::int32_t IsKindB() { return 0; }
  virtual void GetCreationTime(GDateTime& out) { out = created; }
  virtual std::int32_t SetCursor(std::int32_t cursorId);
  virtual std::int32_t StartImageDrag(const GRP<GImage>& image, GPointF offset);
  virtual std::int32_t UpdateCursor() { return 0; }

  // Non-virtual operations.
  // Hit test: the front-most qualifying view under the point.
  std::int32_t FindViewAt(GPointF point, GView*& out, bool includeHidden, bool includeDisabled);
  void ShowValueTip();
  void HideValueTip();
  std::int32_t HasValueTip() const { return valueTip != nullptr ? 1 : 0; }
  void SetValueTipStyle(std::int32_t style);
  void SetValueTipOffset(std::int32_t x, std::int32_t y);
  void MoveValueTipTo(GPointF local);
  void MoveValueTipToIfText(GPointF local);
  // In-place text editing through the root's line editor.
  void BeginTextEdit(const GRectF& rect, const std::string& text);
  void EndTextEdit();
  std::int32_t IsTextEditing();
  std::string GetEditedText();
  // Appends the item to the menu of the control with that index in this
  // subtree (attachments before children, depth first); 0 (the item not
  // taken) when there is none.
  std::int32_t AppendControlMenuItem(std::int32_t controlIndex, GMenuItem* item);
  bool Showable() const { return visibilityState == 2 && !frame.IsEmpty(); }

  // Pre-order, depth first: this view first, then each child's subtree.
  std::int32_t FindSubviewById(std::int32_t id, GView*& out);
  // Place with a copy of the view's own frame.
  void PlaceInOwnFrame(bool redraw);

  // The root view this view belongs to; null for a root or detached view.
  GBaseView* Root() const { return root; }
  GView* Parent() const { return parent; }
  // Only the root view answers itself.
  virtual GBaseView* AsBaseView() { return nullptr; }

  // Fields, in the framework's order.
  std::uint32_t flags = 0;
  std::int32_t id = 0;
  std::int32_t userWord = 0;
  std::int32_t spareWord = 0;
  GRectF frame;
  GRectF visibleRect;
  GRectF requestedFrame;
  GRectF dirtyRect;
  GPointF scrollOffset;
  GPointF contentSize;
  GPointF frameSize;
  GPointF scrollStep{1.0f, 1.0f};
  GView* parent = nullptr;
  GBaseView* root = nullptr;
  Children children;
  std::int32_t visibilityState = 0;
  std::int32_t enableState = 0;
  std::int32_t spareState = 1;
  std::int32_t openState = 1;
  std::int32_t focusState = 0;
  std::int32_t hoverState = 0;
  std::string name;
  G42 callback;
  GPointF minSize;
  GPointF preferredSize;
  GPointF maxSize;
  GPointF extraSizeA;
  GPointF extraSizeB;
  GDateTime created;
  GLogicalRect anchors;
  std::int64_t lastDrawTime = 0;
  GToolTip* valueTip = nullptr;
  bool rawReleasePoint = false;
  bool forceInvalidate = false;

 private:
  void ApplyDesc(GView* parent, const GViewDesc& desc);
  void DeleteChildren();
  // The root view whose list this view's tree uses: the root, or this view
  // when it is itself a root view; null for a detached subtree.
  GBaseView* TreeRoot();
};

}  // namespace pdx::guikit
