// A scoped saver of a drawing style owner's look: editor builders change
// their control factory's style for a few controls and let the saver put
// the earlier style word and stroke, fill and font parts back when the
// scope ends (also when a step throws). The style classes are the view
// framework's.
#pragma once

#include <cstdint>

#include "core/view_framework.h"

namespace pdx::plugins::units {

class GDrawStyleSaver {
 public:
  // object may be null: the saver then restores nothing.
  explicit GDrawStyleSaver(GDrawStyle* object);
  ~GDrawStyleSaver();
  GDrawStyleSaver(const GDrawStyleSaver&) = delete;
  GDrawStyleSaver& operator=(const GDrawStyleSaver&) = delete;

 private:
  GDrawStyle* m_pObject;
  std::uint32_t m_lStyleWord = 0;
  GStrokeStyle m_Stroke;
  GFillStyle m_Fill;
  GFontStyle m_Font;
};

}  // namespace pdx::plugins::units
