#include "core/callback.h"

namespace pdx::guikit {

G42& GFrameworkCallback() {
  static G42 record;
  return record;
}

}  // namespace pdx::guikit
