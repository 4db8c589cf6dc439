#include "fake_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace pdx::appkit::test {

struct FakeInput::Impl {
  Display* dpy = XOpenDisplay(nullptr);
};

FakeInput::FakeInput() : impl_(std::make_unique<Impl>()) {}

FakeInput::~FakeInput() {
  if (impl_->dpy) XCloseDisplay(impl_->dpy);
}

bool FakeInput::Ok() const {
  int ev, err, major, minor;
  return impl_->dpy && XTestQueryExtension(impl_->dpy, &ev, &err, &major, &minor);
}

void FakeInput::Move(int x, int y) {
  XTestFakeMotionEvent(impl_->dpy, 0, x, y, 0);
  XFlush(impl_->dpy);
}

void FakeInput::Button(bool down) {
  XTestFakeButtonEvent(impl_->dpy, 1, down, 0);
  XFlush(impl_->dpy);
}

void FakeInput::Press(Key key, bool down) {
  const KeySym sym = key == Key::kReturn    ? XK_Return
                     : key == Key::kControl ? XK_Control_L
                                            : XK_Alt_L;
  XTestFakeKeyEvent(impl_->dpy, XKeysymToKeycode(impl_->dpy, sym), down, 0);
  XFlush(impl_->dpy);
}

}  // namespace pdx::appkit::test
