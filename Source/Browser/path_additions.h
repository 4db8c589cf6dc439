// Paths stored in documents: "+" stands for the current document's file
// (a path inside the document's package), "~" for the home folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pdx::browser {

// The current document's file path, or nothing (no document, or one not
// saved yet). Installed by the application shell's document controller;
// until then no document has a file.
void SetCurrentDocumentPathProvider(std::function<std::optional<std::string>()> provider);

// "+rest" becomes the document's path followed by "rest"; any other path has
// a leading "~" expanded. Without a current document with a file only the
// "~" expansion applies.
std::string expandPath(std::string_view path);
// A path that begins with the document's file path becomes "+" and the
// rest; any other path is shortened with "~" for the home folder.
std::string abbreviatePath(std::string_view path);

}  // namespace pdx::browser
