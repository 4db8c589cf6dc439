// G42: the framework's callback record {object, function, context, count}.
// The framework-wide instance carries the resource-bundle registry as its
// context and the font lookup hook as its function; views, messages and
// the pulse take copies of it. Copying a record adds 1 to the copy's count.
// The words are pointer-sized: they hold addresses.
#pragma once

#include <cstdint>

namespace pdx::guikit {

struct G42 {
  using Function = void (*)();
  void* object = nullptr;
  Function function = nullptr;
  void* context = nullptr;  // the GMain pointer
  std::uint32_t count = 0;

  G42() = default;
  G42(void* o, Function f, void* c, std::uint32_t n)
      : object(o), function(f), context(c), count(n) {}
  G42(const G42& other)
      : object(other.object),
        function(other.function),
        context(other.context),
        count(other.count + 1) {}
  G42& operator=(const G42& other) {
    object = other.object;
    function = other.function;
    context = other.context;
    count = other.count + 1;
    return *this;
  }
};

// The framework-wide callback record: all zero until the framework's
// start-up stores the font lookup hook and the bundle registry in it.
G42& GFrameworkCallback();

}  // namespace pdx::guikit
