#include "appkit/dragging.h"

namespace pdx::appkit {

namespace {
DragResponder g_responder;
}  // namespace

void SetDragResponder(DragResponder responder) {
  g_responder = std::move(responder);
}
const DragResponder& CurrentDragResponder() {
  return g_responder;
}

std::string DragMimeType(const std::string& type) {
  return "application/x-pendralux-" + type;
}

}  // namespace pdx::appkit
