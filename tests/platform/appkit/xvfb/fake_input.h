// Input sent to the X server as a user's would be (XTEST). Kept apart
// from Xlib's headers, whose macros clash with Qt's and GoogleTest's.
#pragma once

#include <memory>

namespace pdx::appkit::test {

class FakeInput {
 public:
  enum class Key { kReturn, kControl, kAlt };
  FakeInput();
  ~FakeInput();
  bool Ok() const;
  void Move(int x, int y);
  void Button(bool down);
  void Press(Key key, bool down);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pdx::appkit::test
