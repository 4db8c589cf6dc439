#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <vector>

#include "appkit/key_map.h"
#include "appkit_test_support.h"

namespace pdx::appkit {
namespace {

TEST(KeyMap, LinuxKeysBecomeKeyCodesAndRomanCharacters) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::u32string text;
    std::uint16_t code;
    std::string chars;
    bool keypad;
  } cases[] = {
      {Qt::Key_Return, Qt::NoModifier, U"\r", kVK_Return, "\x0D", false},
      {Qt::Key_Enter, Qt::KeypadModifier, U"\r", kVK_ANSI_KeypadEnter, "\x03", true},
      {Qt::Key_Backspace, Qt::NoModifier, U"\b", kVK_Delete, "\x7F", false},
      {Qt::Key_Delete, Qt::NoModifier, U"\x7f", kVK_ForwardDelete, "\x7F", false},
      {Qt::Key_A, Qt::NoModifier, U"a", kVK_ANSI_A, "a", false},
      {Qt::Key_A, Qt::ControlModifier, U"\x01", kVK_ANSI_A, "a", false},  // command-A
      {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, U"\x01", kVK_ANSI_A, "A", false},
      {Qt::Key_5, Qt::KeypadModifier, U"5", kVK_ANSI_Keypad5, "5", true},
      {Qt::Key_5, Qt::NoModifier, U"5", kVK_ANSI_5, "5", false},
      {Qt::Key_Left, Qt::NoModifier, U"", kVK_LeftArrow, "\x1C", false},
      {Qt::Key_Eacute, Qt::NoModifier, U"\u00e9", kVK_Unknown, "\x8E", false},
      {Qt::Key_Escape, Qt::NoModifier, U"\x1b", kVK_Escape, "\x1B", false},
  };
  for (const Case& c : cases) {
    const KeyFields k = KeyFieldsFromQt(c.key, c.mods, c.text);
    EXPECT_EQ(k.key_code, c.code) << std::hex << c.key;
    EXPECT_EQ(k.characters, c.chars) << std::hex << c.key;
    EXPECT_EQ(k.keypad, c.keypad) << std::hex << c.key;
  }
  EXPECT_EQ(QtKeyOfKeyCode(kVK_Return), Qt::Key_Return);
}

TEST(KeyMap, ModifiersMapAndSwap) {
  const auto all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  EXPECT_EQ(ModifierFlagsFromQt(Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, {}),
            0x1A0000u);
  EXPECT_EQ(ModifierFlagsFromQt(all, {}), 0x1E0000u);
  EXPECT_EQ(ModifierFlagsFromQt(Qt::ControlModifier, {}), std::uint32_t{kCommandKeyMask});
  EXPECT_EQ(ModifierFlagsFromQt(Qt::MetaModifier, {}), std::uint32_t{kControlKeyMask});
  EXPECT_EQ(ModifierFlagsFromQt(Qt::ControlModifier, {true}), std::uint32_t{kControlKeyMask});
  EXPECT_EQ(ModifierFlagsFromQt(Qt::MetaModifier, {true}), std::uint32_t{kCommandKeyMask});
  EXPECT_EQ(ModifierFlagOfKey(Qt::Key_Alt, {}), std::uint32_t{kAlternateKeyMask});
  EXPECT_EQ(ModifierFlagOfKey(Qt::Key_A, {}), 0u);
}

// A flipped view that records what reaches it, and runs a tracking loop
// on a mouse-down as the editors' controls do.
class TrackingView : public View {
 public:
  using View::View;
  bool IsFlipped() const override { return true; }
  bool AcceptsFirstResponder() const override { return true; }

  void MouseDown(const Event& e) override {
    downs.push_back(e);
    if (!track) return;
    Application& app = *Application::Shared();
    app.StartPeriodicEvents(0, 0.1);
    const base::HostTime bound = base::HostTimeNow() + foundation::SecondsToHostTime(30);
    const EventMask mask = MaskOf(EventType::kLeftMouseDragged) | MaskOf(EventType::kLeftMouseUp) |
                           MaskOf(EventType::kPeriodic);
    while (auto next =
               app.NextEventMatchingMask(mask, bound, foundation::kEventTrackingRunLoopMode)) {
      tracked.push_back(next->Type());
      if (next->Type() == EventType::kPeriodic) {
        ++periodic;
        // Each periodic record lets the "user" move on: two drags, then up.
        if (on_periodic) on_periodic(periodic);
      } else if (next->Type() == EventType::kLeftMouseDragged) {
        drags.push_back(ConvertPointFromView(next->LocationInWindow(), nullptr));
      } else {
        up = true;
        break;
      }
    }
    app.StopPeriodicEvents();
  }
  void KeyDown(const Event& e) override { keys.push_back(e); }
  void FlagsChanged(const Event& e) override { flags.push_back(e); }
  void MouseMoved(const Event& e) override { moves.push_back(e); }
  void MouseEntered(const Event& e) override { moves.push_back(e); }
  void MouseExited(const Event& e) override { moves.push_back(e); }
  void RightMouseDown(const Event& e) override { downs.push_back(e); }

  bool track = false;
  std::function<void(int)> on_periodic;
  std::vector<Event> downs, keys, flags, moves;
  std::vector<EventType> tracked;
  std::vector<Point> drags;
  int periodic = 0;
  bool up = false;
};

struct Fixture {
  Fixture() : window(Rect{{100, 100}, {200, 150}}) {
    view = static_cast<TrackingView*>(window.ContentView()->AddSubview(
        std::make_unique<TrackingView>(Rect{{20, 30}, {100, 80}})));
    window.MakeFirstResponder(view);
  }
  QPointF QtPoint(Point in_view) { return window.ToQt(view->ConvertPointToView(in_view, nullptr)); }
  void Mouse(QEvent::Type type, Point in_view, Qt::MouseButton button, Qt::MouseButtons held,
             Qt::KeyboardModifiers mods, bool post = false) {
    const QPointF p = QtPoint(in_view);
    auto* e = new QMouseEvent(type, p, window.Host().mapToGlobal(p), button, held, mods);
    if (post) {
      QCoreApplication::postEvent(&window.Host(), e);
    } else {
      QCoreApplication::sendEvent(&window.Host(), e);
      delete e;
    }
  }
  void Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent e(type, key, mods, text);
    QCoreApplication::sendEvent(&window.Host(), &e);
  }
  Window window;
  TrackingView* view;
};

TEST(WindowEvents, InjectedPressReachesFlippedViewAndTrackingGetsDragsAndRelease) {
  Fixture f;
  f.view->track = true;
  f.view->on_periodic = [&f](int n) {
    if (n == 1 || n == 2)
      f.Mouse(QEvent::MouseMove, {10.0 + 5 * n, 20.0 + n}, Qt::NoButton, Qt::LeftButton,
              Qt::NoModifier, /*post=*/true);
    else if (n == 3)
      f.Mouse(QEvent::MouseButtonRelease, {20, 22}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
              true);
  };
  f.Mouse(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton,
          Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  ASSERT_TRUE(test::RunUntil([&] { return f.view->up; }));

  ASSERT_EQ(f.view->downs.size(), 1u);
  const Event& down = f.view->downs[0];
  EXPECT_EQ(down.Type(), EventType::kLeftMouseDown);
  EXPECT_EQ(down.ClickCount(), 1);
  EXPECT_EQ(down.ModifierFlags(), 0x001A0000u);
  EXPECT_EQ(down.WindowNumber(), f.window.WindowNumber());
  EXPECT_GT(down.EventNumber(), 0);
  EXPECT_EQ(f.view->ConvertPointFromView(down.LocationInWindow(), nullptr), (Point{10, 20}));
  // Base and screen coordinates round-trip; the screen origin is bottom-left.
  const Point screen = f.window.ConvertBaseToScreen(down.LocationInWindow());
  EXPECT_EQ(screen, (Point{100 + down.LocationInWindow().x, 100 + down.LocationInWindow().y}));
  EXPECT_EQ(f.window.ConvertScreenToBase(screen), down.LocationInWindow());
  // A flipped view 80 high at y 30 of its window: (10, 20) lies 150 - 30 - 20 up... in base.
  EXPECT_EQ(down.LocationInWindow(), (Point{30, 30 + 80 - 20}));

  EXPECT_GE(f.view->periodic, 3);
  ASSERT_EQ(f.view->drags.size(), 2u);
  EXPECT_EQ(f.view->drags[0], (Point{15, 21}));
  EXPECT_EQ(f.view->drags[1], (Point{20, 22}));
  EXPECT_EQ(f.view->tracked.back(), EventType::kLeftMouseUp);
  EXPECT_EQ(Application::Shared()->QueuedEvents(), 0u);
}

TEST(WindowEvents, ClickCountsMovesAndContextMenuTrigger) {
  Fixture f;
  for (int i = 0; i < 2; ++i) {
    f.Mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    f.Mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  }
  f.Mouse(QEvent::MouseMove, {7, 7}, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  f.Mouse(QEvent::MouseButtonPress, {50, 5}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  f.Mouse(QEvent::MouseButtonRelease, {50, 5}, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  f.Mouse(QEvent::MouseButtonPress, {60, 5}, Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier);
  ASSERT_TRUE(test::RunUntil([&] { return f.view->downs.size() == 4; }));
  EXPECT_EQ(f.view->downs[0].ClickCount(), 1);
  EXPECT_EQ(f.view->downs[1].ClickCount(), 2);  // well within the double-click interval
  EXPECT_FALSE(f.view->downs[1].IsContextMenuTrigger());
  EXPECT_EQ(f.view->downs[2].Type(), EventType::kRightMouseDown);
  EXPECT_TRUE(f.view->downs[2].IsContextMenuTrigger());
  EXPECT_EQ(f.view->downs[3].ModifierFlags(), std::uint32_t{kControlKeyMask});
  EXPECT_TRUE(f.view->downs[3].IsContextMenuTrigger());  // Control-click
  ASSERT_EQ(f.view->moves.size(), 1u);
  EXPECT_EQ(f.view->moves[0].Type(), EventType::kMouseMoved);
  // A mouse-down can be reposted and arrives again.
  Application::Shared()->PostEvent(f.view->downs[0]);
  ASSERT_TRUE(test::RunUntil([&] { return f.view->downs.size() == 5; }));
  EXPECT_EQ(f.view->downs[4].EventNumber(), f.view->downs[0].EventNumber());
}

TEST(WindowEvents, KeysAndFlagsChanged) {
  Fixture f;
  f.Key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  f.Key(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, "\r");
  f.Key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  f.Key(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
  f.Key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
  ASSERT_TRUE(
      test::RunUntil([&] { return f.view->keys.size() == 3 && f.view->flags.size() == 2; }));
  EXPECT_EQ(f.view->flags[0].Type(), EventType::kFlagsChanged);
  EXPECT_EQ(f.view->flags[0].ModifierFlags(), std::uint32_t{kShiftKeyMask});
  EXPECT_EQ(f.view->flags[0].KeyCode(), kVK_Shift);
  EXPECT_EQ(f.view->flags[1].ModifierFlags(), 0u);
  EXPECT_EQ(f.view->keys[0].KeyCode(), kVK_Return);
  EXPECT_EQ(f.view->keys[0].Characters(), "\r");
  EXPECT_EQ(f.view->keys[0].ModifierFlags(), std::uint32_t{kShiftKeyMask});
  EXPECT_EQ(f.view->keys[1].KeyCode(), kVK_ANSI_KeypadEnter);
  EXPECT_EQ(f.view->keys[1].ModifierFlags() & kNumericPadKeyMask,
            std::uint32_t{kNumericPadKeyMask});
  EXPECT_EQ(f.view->keys[2].Characters(), "\x7F");
}

TEST(WindowEvents, HeldModifiersOutsideEventsHaveATestSeam) {
  Application& app = *Application::Shared();
  app.SetModifierFlagsSourceForTesting([] { return std::uint32_t{kAlternateKeyMask}; });
  EXPECT_EQ(app.CurrentModifierFlags(), std::uint32_t{kAlternateKeyMask});
  app.SetModifierFlagsSourceForTesting(nullptr);
  Fixture f;
  f.Mouse(QEvent::MouseMove, {1, 1}, Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(app.CurrentModifierFlags(), std::uint32_t{kShiftKeyMask});
  test::RunUntil([&] { return !f.view->moves.empty(); });
}

TEST(ViewGeometry, ConversionsBetweenFlippedAndUnflippedViews) {
  Window window(Rect{{0, 0}, {300, 200}});
  View* plain =
      window.ContentView()->AddSubview(std::make_unique<View>(Rect{{10, 20}, {200, 100}}));
  auto* flipped = static_cast<TrackingView*>(
      plain->AddSubview(std::make_unique<TrackingView>(Rect{{5, 10}, {50, 40}})));
  // The flipped view's top-left corner is 10 + 40 up from its superview's bottom.
  EXPECT_EQ(flipped->ConvertPointToView({0, 0}, nullptr), (Point{15, 20 + 10 + 40}));
  EXPECT_EQ(flipped->ConvertPointToView({0, 0}, plain), (Point{5, 50}));
  EXPECT_EQ(plain->ConvertPointFromView({3, 4}, flipped), (Point{8, 46}));
  EXPECT_EQ(flipped->ConvertPointFromView(flipped->ConvertPointToView({7, 9}, nullptr), nullptr),
            (Point{7, 9}));
  EXPECT_EQ(window.ContentView()->HitTest({16, 69}), flipped);
  EXPECT_EQ(window.ContentView()->HitTest({12, 22}), plain);
  EXPECT_EQ(window.ContentView()->HitTest({299, 199}), window.ContentView());
}

TEST(Locale, NumbersParseInTheCLocaleAfterQtStarted) {
  if (!test::GermanLocaleInEnvironment()) GTEST_SKIP() << "no German locale can be made here";
  // Qt took the German locale from the environment; numbers stay C.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
  EXPECT_NE(std::string(std::setlocale(LC_MONETARY, nullptr)).find("de_DE"), std::string::npos);
}

}  // namespace
}  // namespace pdx::appkit
