// The window context of the engine's editor windows. Drawing, hit-testing
// and message handling work on one process-wide record that says which
// window is current, what is being drawn (the current box), the clip box,
// the current field and the update mask of the running pass. Every pass
// saves the record, makes its window current, runs its routine and puts
// the record back, so nested passes leave no trace.
//
// The records never leave the process: pointer fields are host pointers and
// the record is copied whole (the spare bytes belong to the drawing and
// window code and travel with it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pdx {

struct WindowNode;
using WindowRoutine = std::intptr_t (*)(const WindowNode* node, std::int32_t x, std::int32_t y,
                                        std::uint8_t* value);

// One entry of a window's node list: a node (kind word bit 0x80) or a field
// record (bit 0x80 clear). Entries follow each other through `next` (null
// ends a list); a node leads to the list of entries below it through
// `link`. An editor record (FENSTER) is itself a node of kind 132.
struct WindowNode {
  // Kind word; for nodes the kind is (word & 0x9F): 129 value group, 130
  // and 131 rows and columns of cells, 132 editor record, 150 a node drawn
  // with a saved context. Bit 0x40: `value` is the value address, else an
  // offset added to it; bit 0x20: the node's own position; bit 0x10: the
  // kind selects extra work. Field kinds: 'Q' (0x51) flag field, 3 a field
  // without a box; bit 0x10 value field, 0x08 drawn through the value path,
  // 0x1000 erased before drawing. A negative kind word ends a walk.
  std::uint16_t kind = 0;
  // Style byte of flag fields (bit 0x40: redrawn by marking its box).
  std::uint8_t style = 0;
  // Nodes: the first entry below this one.
  const WindowNode* link = nullptr;
  // The value address or offset (see bit 0x40).
  std::intptr_t value = 0;
  // Position and size (a field's box relative to its node's origin).
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  // Kind 150: bit 0 draws the node with a saved context.
  std::uint8_t flags = 0;
  // Kind 129: the size of the values the group shows.
  std::int32_t valueSize = 0;
  // The entry that follows this one in its list.
  const WindowNode* next = nullptr;

  static constexpr std::uint16_t kFlagField = 0x51;
  static constexpr std::uint16_t kEditorRecord = 132;

  bool IsNode() const { return (kind & 0x80) != 0; }
  std::uint16_t NodeKind() const { return static_cast<std::uint16_t>(kind & 0x9F); }
  std::uint16_t FieldKind() const { return static_cast<std::uint16_t>(kind & 0xDF); }
  bool IsEnd() const { return static_cast<std::int16_t>(kind) < 0; }
};

// The window context (146 bytes in the stored record's terms).
struct WindowContext {
  // Clip box: top, left, bottom, right.
  std::int16_t clipTop = 0;
  std::int16_t clipLeft = 0;
  std::int16_t clipBottom = 0;
  std::int16_t clipRight = 0;
  // An address in song memory kept by the current editor.
  std::uint8_t* currentObject = nullptr;
  // The field being drawn, hit or tracked.
  const WindowNode* currentField = nullptr;
  // The window of the running pass.
  const WindowNode* passWindow = nullptr;
  // Cleared when a context is pushed; a node walk keeps value nodes here.
  std::intptr_t editState = 0;
  // The editor record (FENSTER) of the current window, or the node list
  // itself without an engine view.
  const WindowNode* currentEditor = nullptr;
  WindowRoutine routineSlotA = nullptr;
  WindowRoutine routineSlotB = nullptr;
  // The box being drawn or hit.
  std::int32_t boxX = 0;
  std::int32_t boxY = 0;
  std::int32_t boxWidth = 0;
  std::int32_t boxHeight = 0;
  // Used by field tracking.
  std::int32_t trackWordA = 0;
  std::int32_t trackWordB = 0;
  // Update mask of the running pass.
  std::uint16_t updateMask = 0;
  std::uint8_t passByte = 0;
  // The value address handed to field handlers.
  std::uint8_t* currentValue = nullptr;
  // The first node of the current window's node list.
  const WindowNode* currentNodeList = nullptr;
  // Set while the current window itself is being redrawn.
  std::uint8_t redrawCurrent = 0;
  std::int32_t passWord = 0;
  std::uint8_t savedTextFont = 0;
  std::uint8_t savedDrawingMode = 0;
  // Cleared when a window is made current.
  std::uint8_t madeCurrentByte = 0;
  std::uint8_t endByte = 0;
  WindowRoutine endRoutine = nullptr;
  // The rest of the record (drawing and window code).
  std::array<std::uint8_t, 62> spare{};
};

// The stored size of the record; everything above is copied as one.
inline constexpr int kWindowContextSize = 146;

// Update masks of the passes and of full redraws.
inline constexpr std::uint16_t kUpdateAll = 0x7B05;
inline constexpr std::uint16_t kUpdateFastPath = 0x4B05;
inline constexpr std::uint16_t kPassMessages = 256;
inline constexpr std::uint16_t kPassHit = 770;
inline constexpr std::uint16_t kPassValues = 1027;
inline constexpr std::uint16_t kPassLocate = 3;
inline constexpr std::uint16_t kPassRedraw = 7;
inline constexpr std::uint16_t kPassImmediate = 4;

// An image named in the program's resources, loaded on first use.
struct EngineImage {
  virtual ~EngineImage() = default;
  float width = 0;
  float height = 0;
};
struct NamedImage {
  std::string name;
  std::shared_ptr<EngineImage> image;
  float width = 0;
  float height = 0;
};

// Box of a node as GetNodeBox computes it.
struct NodeBox {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// What the node-box lookup hands back: the box as four 16-bit values.
struct NodeBoxRecord {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
};

// A drawing call the window code deferred: the routine and its arguments'
// drawing state (text font, drawing mode, clip rectangle, editor record),
// replayed later by ReplayClippedCall.
struct DeferredDrawCall {
  std::uint8_t textFont = 0;
  std::uint16_t drawingMode = 0;
  NodeBox clip;
  const WindowNode* editor = nullptr;
  WindowRoutine routine = nullptr;
};

// The window layer's process-wide state (a block of the engine state).
struct EngineWindowState {
  WindowContext Context;
  // The hover result of the hit passes.
  WindowContext HoverResult;
  // Update mask of the redraw entry points.
  std::uint16_t UpdateMask = kUpdateAll;
  // While not 0, WalkNode hands fields on without the drawing test.
  std::int16_t PassDepth = 0;
  // The routine a pass calls and its argument (the field routine).
  WindowRoutine CurrentWindowRoutine = nullptr;
  WindowRoutine CurrentWindowArg = nullptr;
  // While set, the redraw entry points do nothing.
  std::uint8_t RedrawSuppressed = 0;
  // The node being redrawn by RedrawWindow.
  const WindowNode* RedrawTarget = nullptr;
  // The node-box lookup: the value address sought with the target node
  // (null: any), where the box goes, and whether it was found.
  const std::uint8_t* NodeBoxValue = nullptr;
  NodeBoxRecord* NodeBoxOutput = nullptr;
  bool NodeBoxFound = false;
  // The deferred drawing call that ReplayClippedCall replays.
  const DeferredDrawCall* ReplayCall = nullptr;
  // The value range of RedrawValues.
  const std::uint8_t* ValueRangeStart = nullptr;
  const std::uint8_t* ValueRangeEnd = nullptr;
  // Blink and display ticks (milliseconds of the process clock).
  std::uint8_t BlinkState = 0;
  std::uint32_t BlinkTime = 0;
  bool BlinkStarted = false;
  std::uint8_t DisplayTickDue = 0;
  std::uint32_t DisplayTickDeadline = 0;
  // Drawing state of the window code: the current text font, the engine's
  // text font, the drawing-mode byte and the live-drawing state.
  std::uint8_t TextFont = 0;
  std::uint8_t EngineTextFont = 0;
  std::uint16_t DrawingMode = 0;
  bool LiveDrawing = false;
  // -1 while no redraw lock is held.
  std::int32_t RedrawLock = -1;
  // The value handed to every pass routine as its fourth argument.
  std::uint8_t* PassValue = nullptr;
  // The engine's current-field index (-1: none).
  std::int32_t CurrentFieldIndex = -1;
  // Set while the engine tracks the mouse.
  bool TrackingFlag = false;
  // Window-update nesting of the idle pass.
  std::uint8_t WindowUpdateNesting = 0;
};

// Geometry of an editor record: width, height, scroll offsets and the
// vertical offset of its top strip (0 unless the record has one).
struct EditorGeometry {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t scrollX = 0;
  std::int32_t scrollY = 0;
  std::int32_t topOffset = 0;
};

// --- context ---
WindowContext& CurrentWindowContext();
EngineWindowState& EngineWindows();
bool HasCurrentEngineWindow();
void SetWindowContext(const WindowContext& record);
std::intptr_t PushWindowContext(WindowContext* save, const WindowNode* window);
void PopWindowContext(const WindowContext& save);
void SetCurrentWindow(const WindowNode* node_list);
void SetCurrentWindowArg(const WindowNode* node_list, WindowRoutine value);
// Saves the whole window state that a nested pass changes and puts it back.
class WindowStateScope {
 public:
  WindowStateScope();
  ~WindowStateScope();
  WindowStateScope(const WindowStateScope&) = delete;
  WindowStateScope& operator=(const WindowStateScope&) = delete;

 private:
  WindowContext context_;
  WindowRoutine routine_;
  WindowRoutine argument_;
  std::uint8_t font_;
  std::uint16_t mode_;
};

// --- passes ---
std::intptr_t WindowPassCore(WindowRoutine routine, WindowRoutine argument, std::uint16_t mask);
std::intptr_t WindowPass(WindowRoutine routine, WindowRoutine argument, std::uint16_t mask);
std::intptr_t WalkNode(const WindowNode* node, std::int32_t x, std::int32_t y, std::uint8_t* value);
bool BoxNeedsDrawing(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void GetNodeBox(const WindowNode* node, std::uint8_t** value, NodeBox* box);
const WindowNode* FindEditorUnderMouse();
// The node routine of the node-box lookup: at the target node (RedrawTarget)
// whose value address is the sought one (when one is sought), stores its
// box, as GetNodeBox computes it, into the lookup's output record and ends
// the walk; every other node is walked on.
std::intptr_t NodeBoxRoutine(const WindowNode* node, std::int32_t x, std::int32_t y,
                             std::uint8_t* value);
// Finds the box of a node of the current window (with the value address it
// must have, or null for any): true and the box in `out` when found.
bool LookUpNodeBox(const WindowNode* node, const std::uint8_t* value, NodeBoxRecord* out);
// The field routine of a deferred drawing call (EngineWindowState::
// ReplayCall): nothing in the message pass; otherwise sets the call's text
// font and drawing mode, clips to its rectangle (restored afterwards, also
// when an exception passes), makes its editor record current and calls its
// routine with the same four arguments.
std::intptr_t ReplayClippedCall(const WindowNode* a, std::int32_t b, std::int32_t c,
                                std::uint8_t* d);
// Walks a list of entries through the current window routine.
std::intptr_t WalkList(const WindowNode* first, std::int32_t x, std::int32_t y,
                       std::uint8_t* value);

// --- redraw ---
void RedrawWindow(const WindowNode* node_list);
void RedrawWindowParts(std::uint16_t mask, const WindowNode* node_list);
void RedrawActiveWindow();
void RedrawCurrentWindowParts(std::uint16_t mask);
void RedrawWindowRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      std::int32_t margin);
void RedrawValues(const std::uint8_t* start, std::int32_t length);
void InvalidateCurrentField();
void DisplayCurrentWindow();
void DisplayIfNeeded(const WindowNode* window);
void PushHostValues();
void GetCurrentViewBounds(NodeBox* rect);

// --- ticks and waits ---
void WaitForMouseUp();
void WaitForMouseDown();
std::uint32_t BlinkTick();
std::int32_t DisplayTick();
std::intptr_t CallWindowRoutineBare(std::int32_t a, std::int32_t b, std::uint8_t* c);
void Beep(std::int32_t duration);

// --- named images ---
void LoadNamedImage(NamedImage* record);
std::int32_t TileNamedImage(NamedImage* record, std::int32_t x, std::int32_t y, std::int32_t w,
                            std::int32_t h, std::int32_t offset_x, std::int32_t offset_y);
std::int32_t DrawNamedImageAligned(NamedImage* record, std::int32_t x, std::int32_t y,
                                   std::int32_t w, std::int32_t h);

}  // namespace pdx
