#include "Models/archive_fuzzing.h"

#include <cstdlib>

#include "Models/archive_context.h"
#include "Models/concert_nodes.h"
#include "Models/parameter_mapping.h"
#include "Models/thread_lists.h"
#include "base/system_log.h"

namespace pdx::models {
namespace {

void Walk(HvAbstractNode& node, int depth) {
  // Every question a reader of the tree asks; none may crash or loop.
  (void)node.name();
  (void)node.exportName();
  (void)node.disabled();
  (void)node.tempo();
  (void)node.depth();
  (void)node.imagePath();
  (void)node.performanceCount();
  (void)node.nextEnabledNodeOfClass(kPatchClass);
  (void)node.prevEnabledNodeOfClass(kAbstractNodeClass);
  if (auto map = node.parameterMappingMap()) {
    for (const foundation::ObjectRef& key : map->allKeys()) {
      (void)map->effectiveObjectForKey(key);
      (void)map->effectiveReverseKeysForObject(map->objectForKey(key));
    }
  }
  if (auto dict = node.uiPluginDataDictionary()) {
    const auto entries = dict->entries();
    for (const auto& [identity, value] : entries) (void)node.dictForIdentity(identity);
  }
  if (!node.isFolder() || depth > 64) return;
  auto& folder = static_cast<HvAbstractFolder&>(node);
  const unsigned count = folder.performanceCount();
  (void)folder.getPerformanceAtIndex(count);
  if (count > 0) (void)folder.getPerformanceAtIndex(count - 1);
  (void)folder.enabledPerformancesAndSetsFlat();
  for (const NodeRef& child : folder.children()) Walk(*child, depth + 1);
}

}  // namespace

bool ExerciseConcertArchive(std::span<const std::uint8_t> bytes) {
  static const bool registered = [] {
    HvAbstractNode::RegisterModelClasses();
    HvRetainedValueObject::Register();
    return true;
  }();
  (void)registered;
  base::SystemLogCapture quiet;  // damaged input logs freely

  foundation::KeyedUnarchiver reader(bytes);
  HvUnarchiverDelegate context(reader, nullptr, HvArchiveDelegateTypeConcert);
  reader.SetDelegate(&context);
  const foundation::ObjectRef root = reader.DecodeRootObject();
  reader.SetDelegate(nullptr);
  if (!root) return false;
  auto node = std::dynamic_pointer_cast<HvAbstractNode>(root);
  if (node) {
    Walk(*node, 0);
    if (auto concert = std::dynamic_pointer_cast<HvConcert>(node)) {
      concert->resetCurrentPatchNumbers();
      (void)concert->reorderPatchChangeNumbers();
    }
  }
  // What was read must be written and read again.
  std::string error;
  const foundation::Data again = foundation::KeyedArchiver::ArchivedData(root, &error);
  if (!error.empty()) return true;  // text that is no UTF-8 cannot be written: refused, not lost
  foundation::KeyedUnarchiver second{std::span<const std::uint8_t>(again)};
  const foundation::ObjectRef reread = second.DecodeRootObject();
  if (!reread) {
    base::SystemLogF("an archive written from a decoded graph did not read back: {}",
                     second.error());
    std::abort();
  }
  return true;
}

}  // namespace pdx::models
