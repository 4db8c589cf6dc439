// Golden-image comparison for drawing tests: an image of the framework is
// compared with a PNG in tests/fixtures/golden through the shared comparison,
// tolerance 1 per channel.
// PDX_UPDATE_GOLDEN=1 in the environment writes the PNG instead.
#pragma once

#include <string>

#include "core/image.h"

namespace pdx::guikit::testing {

// Empty when the image matches (or was written); otherwise what differs.
std::string CompareWithGolden(const GImage& image, const std::string& name);

}  // namespace pdx::guikit::testing
