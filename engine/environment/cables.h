// Cables: one 4-byte record per outlet inside the source object's block
// (destination reference, flags, a reserved byte). Inserting, deleting,
// walking every cable of the environment with its selection, search,
// repair and remapping modes, dragging a cable to a new destination, the
// cable/port conflict of instruments, and the geometry by which a cable is
// drawn and hit. Main thread, on the current song; every insertion or
// removal is one song-memory operation, so the sequencer that follows
// cables without a lock always sees whole cables.
#pragma once

#include <cstdint>

#include "environment/env_object.h"

namespace pdx {

inline constexpr const char* kZeroCablesAlert = "[1][Zero Cables to insert?][Cancel]";
inline constexpr const char* kIllegalCableAlert = "[1][Illegal cable][Cancel]";
inline constexpr const char* kIllegalCableDeletedAlert = "[1][Illegal cable deleted.][OK]";
inline constexpr const char* kUselessCableAlert =
    "[1][A cable at this place would never be used!][Cancel]";
inline constexpr const char* kRemovePortQuestion =
    "[1][Cable and Channel Port is set!|Do you want to remove the channels port "
    "setting?][Cancel|No|Remove]";
inline constexpr const char* kDeletePreviousCableQuestion =
    "[1][Cable and Channel Port is set!|Do you want to delete the previous cable "
    "connection?][Cancel|No|Delete]";
inline constexpr const char* kConnectAllQuestion =
    "[1][Do you want to connect all selected cables with new destination?][No|Connect]";

// Walk modes of ForEachCable.
enum CableWalkMode : std::int32_t {
  kCableSelectTo = 0,
  kCableDeselectTo = 1,
  kCableHitTest = 2,
  kCableSelectOnly = 3,
  kCableSelectAround = 4,
  kCableFindSelected = 5,
  kCableDeselectAll = 6,
  kCableReconnect = 7,
  kCableSelectAll = 8,
  kCablePropagate = 9,
  kCableFindUnconnected = 10,
  kCableCountSelected = 11,
  kCableRemap = 12,
  kCableSelectObjects = 13,
  kCableDrawSelected = 14,
  kCableSelectOwners = 15,
};

// Appends `count` cables to `destination`; the last new cable, or null.
std::uint8_t* AppendCables(CInstCommon* object, std::int32_t count, std::int32_t destination);
// Deletes a cable (fixed outlets are cleared in place).
void DeleteCable(CInstCommon* object, std::uint8_t* cable);
// Walks every cable of the current song's objects. `argument`: a
// destination object (modes 0, 1) or a cable (modes 3, 7); x and y are the
// window offsets. Result: the count (modes 7, 11), the hit segment (2),
// 1 when a search found something (5, 10), else 0.
std::int32_t ForEachCable(const void* argument, std::int32_t x, std::int32_t y, std::int32_t mode);
std::int32_t DeleteSelectedCables(std::int32_t redraw);
void DeleteUnconnectedOutlets();
void SelectCableTargets(CInstCommon* object, std::int32_t depth, std::uint32_t deadline);
// The frame (x, y, width, height at offset 82) of a cable's destination when
// it is shown in the current layer, else null.
const std::uint8_t* GetCableTargetFrame(std::int32_t reference);
// The same, copied into `frame`; null when not shown.
std::int16_t* GetCableTargetFrameCopy(std::int32_t reference, std::int16_t* frame);
CInstCommon* GetShownCableTarget(CInstCommon* object);
// A click on an object's outlet area: `position` is a byte offset into the
// object block (inside the cable list or at its end).
void ClickOutlet(void* view, CInstCommon* object, std::uint32_t position);
void DragCable(CInstCommon* object, std::uint8_t* cable, void* view, bool menu, bool several);
void ConnectCableFromMenu(std::int32_t choice, bool cancelled, CInstCommon* object,
                          std::uint8_t* cable);
std::int32_t FollowCable(std::int32_t mode);
// Records an object whose port byte the inspector is about to change.
void RememberPortCheck(std::int32_t reference, std::uint8_t old_port);
void CheckCableAndPort();

// Cable geometry. Points are (x, y) pairs.
struct CablePoint {
  std::int32_t x;
  std::int32_t y;
};
// The outlet index of a cable pointer of an object.
std::int32_t CableOutletIndex(CInstCommon* object, const std::uint8_t* cable);
std::int32_t ComputeCablePoints(CablePoint* points, std::int32_t x, std::int32_t y,
                                CInstCommon* source, const std::int16_t* destination_frame,
                                std::int32_t outlet);
std::int32_t HitCableSegments(std::int32_t count, const CablePoint* points, std::int32_t tolerance);
void DrawCable(std::int32_t x, std::int32_t y, CInstCommon* source, std::uint8_t* cable);
void DrawObjectCables(CInstCommon* object, std::int32_t x, std::int32_t y, std::int32_t mode);

}  // namespace pdx
