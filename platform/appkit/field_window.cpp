#include "appkit/field_window.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

#include "appkit/window.h"

namespace pdx::appkit {

// Watches the field's keys and focus.
class FieldWindow::Filter final : public QObject {
 public:
  explicit Filter(FieldWindow& owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(e);
      if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
        owner_.Close();
        return true;
      }
      const QString text = ke->text();
      const bool printable = !text.isEmpty() && text[0].isPrint();
      if (printable && owner_.key_filter_) {
        QLineEdit& f = *owner_.field_;
        const int start = f.hasSelectedText() ? f.selectionStart() : f.cursorPosition();
        const int end = f.hasSelectedText() ? f.selectionEnd() : f.cursorPosition();
        if (!owner_.key_filter_(end, start)) return true;  // swallowed
      }
    } else if (e->type() == QEvent::FocusOut) {
      owner_.Close();
    }
    return false;
  }

 private:
  FieldWindow& owner_;
};

FieldWindow::FieldWindow(Window& parent, Rect rect, const std::string& text, KeyFilter filter,
                         Closed closed)
    : field_(std::make_unique<QLineEdit>()),
      filter_(std::make_unique<Filter>(*this)),
      key_filter_(std::move(filter)),
      closed_(std::move(closed)) {
  field_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  field_->setText(QString::fromStdString(text));
  field_->selectAll();
  const QPoint top_left =
      parent.Host().mapToGlobal(parent.ToQt({rect.origin.x, rect.origin.y + rect.size.height}));
  field_->setGeometry(top_left.x(), top_left.y(), static_cast<int>(rect.size.width),
                      static_cast<int>(rect.size.height));
  field_->installEventFilter(filter_.get());
  field_->show();
  field_->activateWindow();
  field_->setFocus();
  open_ = true;
}

FieldWindow::~FieldWindow() {
  if (field_) field_->removeEventFilter(filter_.get());
  Close();
}

std::string FieldWindow::Text() const {
  return field_->text().toStdString();
}

void FieldWindow::Close() {
  if (!open_) return;
  open_ = false;
  field_->removeEventFilter(filter_.get());
  field_->hide();
  if (closed_) closed_(Text());
}

}  // namespace pdx::appkit
