#include "units/draw_style.h"

namespace pdx::plugins::units {

GDrawStyleSaver::GDrawStyleSaver(GDrawStyle* object) : m_pObject(object) {
  if (!object) return;
  m_lStyleWord = object->styleWord;
  m_Stroke = object->stroke;
  m_Fill = object->fill;
  m_Font = object->font;
}

GDrawStyleSaver::~GDrawStyleSaver() {
  if (!m_pObject) return;
  m_pObject->styleWord = m_lStyleWord;
  m_pObject->SetStrokeStyle(m_Stroke);
  m_pObject->SetFillStyle(m_Fill);
  m_pObject->SetFontStyle(m_Font);
}

}  // namespace pdx::plugins::units
