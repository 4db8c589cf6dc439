#include "core/remembered_folders.h"

#include "base/engine_state.h"
#include "core/support_folders.h"
#include "toolbox/compat/files.h"

namespace pdx {

namespace {

// The catalog information of a folder given by volume and identifier.
bool FolderInfo(std::int16_t volume, std::uint32_t folder, FSCatalogInfo* info) {
  static const unsigned char kEmpty[1] = {0};
  FSSpec spec;
  if (FSMakeFSSpec(volume, static_cast<SInt32>(folder), kEmpty, &spec) != noErr) return false;
  FSRef ref;
  if (FSpMakeFSRef(&spec, &ref) != noErr) return false;
  return FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoParentDirID | kFSCatInfoNodeID,
                          info, nullptr, nullptr, nullptr) == noErr &&
         (info->nodeFlags & kFSNodeIsDirectoryMask) != 0;
}

}  // namespace

bool FolderIsInTrash(std::int16_t volume, std::uint32_t folder) {
  SInt16 trash_volume = 0;
  SInt32 trash = 0;
  if (FindFolder(volume, kTrashFolderType, kDontCreateFolder, &trash_volume, &trash) != noErr)
    return false;
  // Up the parent folders to the volume's root or the trash.
  std::uint32_t id = folder;
  for (int depth = 0; depth < 4096; ++depth) {
    if (id == static_cast<std::uint32_t>(trash)) return true;
    if (id == static_cast<std::uint32_t>(fsRtDirID) || id == static_cast<std::uint32_t>(fsRtParID))
      return false;
    FSCatalogInfo info{};
    if (!FolderInfo(volume, id, &info)) return false;
    id = info.parentDirID;
  }
  return false;
}

void GetRememberedFolder(FolderLocation* out, std::int32_t slot) {
  if (out == nullptr) return;
  RememberedFolderSlots& slots = FolderGlobals().RememberedFolders;
  const bool valid_slot = slot >= 0 && slot < RememberedFolderSlots::kSlots;
  *out = FolderLocation{};
  if (valid_slot) {
    out->folderID = slots.folderIDs[static_cast<std::size_t>(slot)];
    out->volume = slots.volumes[static_cast<std::size_t>(slot)];
  }
  if (out->folderID != 0 && out->volume != 0) {
    FSCatalogInfo info{};
    if (!FolderInfo(out->volume, out->folderID, &info)) out->folderID = 0;
    if (out->folderID != 0 && FolderIsInTrash(out->volume, out->folderID)) out->folderID = 0;
    if (out->folderID != 0 && out->volume != 0) return;
  }
  FSSpec standard;
  if (GetSupportFolder(&standard, kFolderUserMusic) != noErr) {
    *out = FolderLocation{};
    return;
  }
  out->folderID = static_cast<std::uint32_t>(standard.parID);
  out->volume = standard.vRefNum;
  if (valid_slot) SetRememberedFolder(*out, slot);
}

void SetRememberedFolder(const FolderLocation& location, std::int32_t slot) {
  if (slot < 0 || slot >= RememberedFolderSlots::kSlots) return;
  RememberedFolderSlots& slots = FolderGlobals().RememberedFolders;
  slots.folderIDs[static_cast<std::size_t>(slot)] = location.folderID;
  slots.volumes[static_cast<std::size_t>(slot)] = location.volume;
}

}  // namespace pdx
