// The folders the user last chose in file dialogs, one per purpose (eight
// slots, kept with the engine preferences). A remembered folder that has
// gone, lies in the trash or is on a volume that is no longer there gives
// way to the standard folder (support-folder kind 7), silently.
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

struct FolderLocation {
  std::uint32_t folderID = 0;
  std::int16_t volume = 0;
};

// The slots, as part of the engine's preference record: eight folder
// identifiers, then eight volume numbers. A slot is empty while either is 0.
struct RememberedFolderSlots {
  static constexpr int kSlots = 8;
  std::array<std::uint32_t, kSlots> folderIDs{};
  std::array<std::int16_t, kSlots> volumes{};
};

void GetRememberedFolder(FolderLocation* out, std::int32_t slot);
void SetRememberedFolder(const FolderLocation& location, std::int32_t slot);
// Whether a folder lies inside the trash of its volume.
bool FolderIsInTrash(std::int16_t volume, std::uint32_t folder);

}  // namespace pdx
