#include "units/style_saver.h"

namespace pdx::plugins::units {

GDrawStyleSaver::GDrawStyleSaver(GDrawStyle* object) : m_pObject(object) {
  if (!object) return;
  m_lStyleWord = object->Font().styleWord;
  m_Stroke.Assign(object->Stroke());
  m_Fill.Assign(object->Fill());
  m_Font.Assign(object->Font());
}

// Back through the object's own setters, so a factory that reacts to a
// style change sees the restore too.
GDrawStyleSaver::~GDrawStyleSaver() {
  if (!m_pObject) return;
  m_pObject->Font().SetStyleWord(m_lStyleWord);
  m_pObject->Stroke().Assign(m_Stroke);
  m_pObject->Fill().Assign(m_Fill);
  m_pObject->Font().Assign(m_Font);
}

}  // namespace pdx::plugins::units
