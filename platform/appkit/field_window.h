// A floating one-line text field: a small borderless window above a host
// window, holding one editable line. A key filter decides for each
// printable key whether it goes into the field; Return and Enter close the
// field, and so does losing the keyboard focus; closing reports the text.
// The field is a widget (the one place besides menus and dialogs where the
// window layer uses Qt's widgets).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "appkit/view.h"

class QLineEdit;

namespace pdx::appkit {

class Window;

class FieldWindow {
 public:
  // (selection end, selection start) -> whether the key may go in.
  using KeyFilter = std::function<bool(int selection_end, int selection_start)>;
  // Told once at closing with the final text.
  using Closed = std::function<void(const std::string& text)>;

  // Opens over `rect` (base coordinates of `parent`) with `text` selected.
  FieldWindow(Window& parent, Rect rect, const std::string& text, KeyFilter filter, Closed closed);
  ~FieldWindow();
  FieldWindow(const FieldWindow&) = delete;
  FieldWindow& operator=(const FieldWindow&) = delete;

  bool IsOpen() const { return open_; }
  std::string Text() const;
  // Closes the field (once); the closed callback runs.
  void Close();
  // The line edit (tests deliver keys to it).
  QLineEdit& Field() { return *field_; }

 private:
  class Filter;
  std::unique_ptr<QLineEdit> field_;
  std::unique_ptr<Filter> filter_;
  KeyFilter key_filter_;
  Closed closed_;
  bool open_ = false;
};

}  // namespace pdx::appkit
