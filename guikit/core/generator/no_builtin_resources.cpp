// The generator itself is linked without built-in resources.
#include "core/builtin_resources.h"

namespace pdx::guikit {

const GBuiltInResource kBuiltInResources[] = {{"", 0, 0, 0, 0, nullptr}};
const std::size_t kBuiltInResourceCount = 0;

}  // namespace pdx::guikit
