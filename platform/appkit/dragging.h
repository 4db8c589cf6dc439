// Drag and drop: typed drag data (type name -> bytes, ordered by type
// name), dragging information for destinations, and the operation masks.
// A window routes a drag passing over it to the deepest view that
// registered one of the data's types. A drag is started with
// Window::DragImage; where no window system drag can run (headless), a
// drag responder scripted by tests moves it instead.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appkit/event.h"

namespace pdx::appkit {

enum DragOperation : std::uint32_t {
  kDragOperationNone = 0,
  kDragOperationCopy = 1,
  kDragOperationLink = 2,
  kDragOperationGeneric = 4,
  kDragOperationPrivate = 8,
  kDragOperationMove = 16,
  kDragOperationDelete = 32,
  kDragOperationEvery = 0xFFFFFFFF,
};

using DragData = std::map<std::string, std::vector<std::uint8_t>>;

struct DraggingInfo {
  Point location;  // window base coordinates
  const DragData* data = nullptr;
  std::uint32_t source_operation_mask = kDragOperationEvery;
  std::uint32_t modifier_flags = 0;
};

// A scripted drag: the window points it passes (base coordinates of the
// window it is over) and whether it ends in a drop.
struct ScriptedDrag {
  std::vector<Point> path;
  bool drop = true;
};
using DragResponder = std::function<ScriptedDrag(const DragData& data)>;
// Installed by tests and headless harnesses; null restores the window
// system's drag.
void SetDragResponder(DragResponder responder);
const DragResponder& CurrentDragResponder();

// The MIME type a drag-data type travels under between programs.
std::string DragMimeType(const std::string& type);

}  // namespace pdx::appkit
