#include "appkit/menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <memory>

#include "base/system_log.h"

namespace pdx::appkit {

namespace {
MenuResponder g_responder;

// Builds the Qt menu; each action carries (menu id, item number).
void Fill(QMenu& q, const Menu& menu, const std::function<const Menu*(short)>& find, int depth) {
  int number = 0;
  for (const MenuItem& item : menu.Items()) {
    ++number;
    if (item.separator) {
      q.addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(item.text);
    const Menu* sub = item.submenu_id && find && depth < 8 ? find(item.submenu_id) : nullptr;
    if (sub) {
      QMenu* child = q.addMenu(text);
      Fill(*child, *sub, find, depth + 1);
      continue;
    }
    QAction* a = q.addAction(text);
    a->setEnabled(item.enabled);
    a->setCheckable(item.checked);
    a->setChecked(item.checked);
    a->setData(QList<QVariant>{menu.Id(), number});
  }
}
}  // namespace

MenuItem* Menu::Item(int number) {
  if (number < 1 || number > static_cast<int>(items_.size())) return nullptr;
  return &items_[static_cast<std::size_t>(number - 1)];
}

void SetMenuResponder(MenuResponder responder) {
  g_responder = std::move(responder);
}

MenuChoice PopUpMenu(const Menu& menu, Point where, int current_item,
                     const std::function<const Menu*(short)>& find_submenu) {
  if (g_responder) return g_responder(menu, where);
  if (QGuiApplication::platformName() == "offscreen") {
    base::SystemLog("Menu: no responder for a pop-up menu without a screen; nothing chosen");
    return {};
  }
  QMenu q;
  Fill(q, menu, find_submenu, 0);
  const QList<QAction*> actions = q.actions();
  QAction* at =
      current_item >= 1 && current_item <= actions.size() ? actions[current_item - 1] : nullptr;
  QScreen* screen = QGuiApplication::primaryScreen();
  const int h = screen ? screen->geometry().height() : 0;
  QAction* chosen = q.exec(QPoint(static_cast<int>(where.x), h - static_cast<int>(where.y)), at);
  if (!chosen) return {};
  const QList<QVariant> data = chosen->data().toList();
  if (data.size() != 2) return {};
  return {static_cast<short>(data[0].toInt()), data[1].toInt()};
}

}  // namespace pdx::appkit
