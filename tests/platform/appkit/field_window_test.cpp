#include "appkit/field_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "appkit_test_support.h"

namespace pdx::appkit {
namespace {

void Type(QLineEdit& field, int key, const QString& text) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&field, &e);
}

TEST(FieldWindow, KeyFilterReturnAndClosing) {
  Window window(Rect{{100, 100}, {200, 100}});
  window.Show();
  std::vector<std::pair<int, int>> asked;
  std::string closed_with;
  int closes = 0;
  FieldWindow field(
      window, Rect{{10, 10}, {80, 20}}, "12",
      [&](int end, int start) {
        asked.emplace_back(end, start);
        return asked.size() != 2;  // the second key is refused
      },
      [&](const std::string& text) {
        closed_with = text;
        ++closes;
      });
  ASSERT_TRUE(field.IsOpen());
  EXPECT_EQ(field.Text(), "12");
  Type(field.Field(), Qt::Key_3, "3");  // replaces the selection
  Type(field.Field(), Qt::Key_4, "4");  // refused by the filter
  Type(field.Field(), Qt::Key_5, "5");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], (std::pair<int, int>{2, 0}));  // the selection: end, then start
  EXPECT_EQ(asked[1], (std::pair<int, int>{1, 1}));
  EXPECT_EQ(field.Text(), "35");
  Type(field.Field(), Qt::Key_Return, "\r");
  EXPECT_FALSE(field.IsOpen());
  EXPECT_EQ(closed_with, "35");
  field.Close();  // closing again does nothing
  EXPECT_EQ(closes, 1);
}

TEST(FieldWindow, LosingFocusCloses) {
  Window window(Rect{{100, 100}, {200, 100}});
  int closes = 0;
  FieldWindow field(
      window, Rect{{0, 0}, {50, 20}}, "a", [](int, int) { return true; },
      [&](const std::string&) { ++closes; });
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(&field.Field(), &out);
  EXPECT_FALSE(field.IsOpen());
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace pdx::appkit
