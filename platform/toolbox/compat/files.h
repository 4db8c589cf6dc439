// File specifications and folder lookup, under the call names the engine
// uses. A file specification names a file by volume, parent directory
// identifier and a name of at most 63 bytes; directory identifiers come
// from a catalogue that is kept on disk, so a specification stored in a
// song or in the preferences finds its file again in a later run.
//
// There is one volume, the root file system (reference -1, root directory
// identifier 2). Names are the file system's bytes (UTF-8 as a rule); a
// name may not contain '/' or NUL and may not be "." or "..".
#pragma once

#include <cstdint>

#include "base/compat/types.h"

namespace pdx {

using SInt16 = std::int16_t;
using SInt32 = std::int32_t;
using UInt8 = std::uint8_t;
using UInt16 = std::uint16_t;
using UInt32 = std::uint32_t;
using Boolean = std::uint8_t;
using OSType = std::uint32_t;
using Str63 = unsigned char[64];
using Str255 = unsigned char[256];
using ConstStr255Param = const unsigned char*;
using StringPtr = unsigned char*;

// Result codes of the file calls.
constexpr OSErr dirFulErr = -33;
constexpr OSErr dskFulErr = -34;
constexpr OSErr nsvErr = -35;  // no such volume
constexpr OSErr ioErr = -36;
constexpr OSErr bdNamErr = -37;  // bad name
constexpr OSErr fnfErr = -43;    // file not found
constexpr OSErr dupFNErr = -48;
constexpr OSErr paramErr = -50;
constexpr OSErr permErr = -54;
constexpr OSErr dirNFErr = -120;  // directory not found
constexpr OSErr afpAccessDenied = -5000;
constexpr OSStatus pathTooLongErr = -2110;

// Directory identifiers of the root and of its parent.
constexpr SInt32 fsRtParID = 1;
constexpr SInt32 fsRtDirID = 2;

// The one volume's reference.
constexpr SInt16 kRootVolumeRefNum = -1;

// Folder domains.
constexpr SInt16 kOnSystemDisk = -32768;
constexpr SInt16 kOnAppropriateDisk = -32767;
constexpr SInt16 kSystemDomain = -32766;
constexpr SInt16 kLocalDomain = -32764;
constexpr SInt16 kUserDomain = -32763;

// Folder types.
constexpr OSType FourCC(const char (&s)[5]) {
  return (static_cast<OSType>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(s[3]));
}
constexpr OSType kApplicationSupportFolderType = FourCC("asup");
constexpr OSType kApplicationsFolderType = FourCC("apps");
constexpr OSType kPreferencesFolderType = FourCC("pref");
constexpr OSType kMovieDocumentsFolderType = FourCC("mdoc");
constexpr OSType kMusicDocumentsFolderType = 0xB5646F63;  // "µdoc"
constexpr OSType kCachedDataFolderType = FourCC("cach");
constexpr OSType kAudioPresetsFolderType = FourCC("apst");
constexpr OSType kTrashFolderType = FourCC("trsh");
constexpr OSType kTemporaryFolderType = FourCC("temp");
constexpr OSType kDocumentsFolderType = FourCC("docs");
constexpr OSType kDesktopFolderType = FourCC("desk");

constexpr Boolean kCreateFolder = 1;
constexpr Boolean kDontCreateFolder = 0;

// The 70-byte file specification (2-byte aligned, as stored).
#pragma pack(push, 2)
struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str63 name;
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70);

// A reference to an existing file or folder (valid for the run).
struct FSRef {
  UInt8 hidden[80];
};
static_assert(sizeof(FSRef) == 80);

struct HFSUniStr255 {
  UInt16 length;
  UInt16 unicode[255];
};

using FSCatalogInfoBitmap = UInt32;
constexpr FSCatalogInfoBitmap kFSCatInfoNone = 0;
constexpr FSCatalogInfoBitmap kFSCatInfoNodeFlags = 0x00000002;
constexpr FSCatalogInfoBitmap kFSCatInfoVolume = 0x00000008;
constexpr FSCatalogInfoBitmap kFSCatInfoParentDirID = 0x00000010;
constexpr FSCatalogInfoBitmap kFSCatInfoNodeID = 0x00000020;
constexpr FSCatalogInfoBitmap kFSCatInfoDataSizes = 0x00004000;
constexpr UInt16 kFSNodeIsDirectoryMask = 0x0010;

struct FSCatalogInfo {
  UInt16 nodeFlags;
  SInt16 volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  std::uint64_t dataLogicalSize;
};

// Volume information by index (from 1) or by reference.
struct HVolumeParam {
  OSErr ioResult;
  StringPtr ioNamePtr;  // receives the volume's name (Str255) when set
  SInt16 ioVRefNum;
  SInt16 ioVolIndex;  // > 0: by index; 0: by ioVRefNum
  UInt16 ioVAtrb;
  UInt16 ioVNmFls;
  std::uint64_t ioVTotalBytes;
  std::uint64_t ioVFreeBytes;
};
union HParamBlockRec {
  HVolumeParam volumeParam;
};
using HParmBlkPtr = HParamBlockRec*;

OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID);
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
OSErr FSpDirCreate(const FSSpec* spec, SInt16 scriptTag, SInt32* createdDirID);
OSErr PBHGetVInfoSync(HParmBlkPtr paramBlock);
// Deletes the file (or empty folder) a specification names; fnfErr when
// there is none.
OSErr FSpDelete(const FSSpec* spec);

}  // namespace pdx
