// Folder creation of the core library's file-manager additions.
#pragma once

#include <filesystem>

#include "foundation/value.h"

namespace pdx::korvath {

// The attribute key for the permission bits of folders made.
inline constexpr char kFilePosixPermissions[] = "NSFilePosixPermissions";

// Creates the folder and every missing folder above it. Folders that are
// made get the permissions under kFilePosixPermissions when the attributes
// hold them. True when the folder exists afterwards; false when a part of
// the path is a file or a folder cannot be made.
bool createDirectoriesRecursivelyAtPath(const std::filesystem::path& path,
                                        const foundation::Dictionary& attributes = {});

}  // namespace pdx::korvath
