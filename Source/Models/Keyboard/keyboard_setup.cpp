#include "Models/Keyboard/keyboard_setup.h"

#include <algorithm>
#include <mutex>

#include "Models/model_services.h"
#include "base/system_log.h"
#include "foundation/notification_center.h"

namespace pdx::models {

using foundation::ObjectRef;

void HvKeyboardSetup::Register() {
  HvKeyboardLayer::Register();
  foundation::RegisterClass<HvKeyboardSetup>("NSObject");
}

std::shared_ptr<HvKeyboardSetup> HvKeyboardSetup::make() {
  auto setup = std::make_shared<HvKeyboardSetup>();
  setup->setLayersArray({});
  return setup;
}

void HvKeyboardSetup::PostChanged() {
  foundation::NotificationCenter::Default().Post(kKeyboardLayersChangedNotification, this);
}

void HvKeyboardSetup::EncodeWithCoder(foundation::KeyedArchiver& coder) const {
  const LayerList snapshot = layersArray();
  coder.EncodeObject(std::make_shared<foundation::ArrayObject>(
                         std::vector<ObjectRef>(snapshot.begin(), snapshot.end())),
                     "layersArray");
}

bool HvKeyboardSetup::InitWithCoder(foundation::KeyedUnarchiver& coder) {
  LayerList layers;
  if (auto list = foundation::AsArray(coder.DecodeObject("layersArray"))) {
    for (const ObjectRef& o : list->items()) {
      // Entries that are no layer (unreadable ones) are left out.
      if (auto layer = std::dynamic_pointer_cast<HvKeyboardLayer>(o)) layers.push_back(layer);
    }
  }
  setLayersArray(layers);
  return coder.ok();
}

std::string HvKeyboardSetup::Description() const {
  std::string list = "(";
  const LayerList snapshot = layersArray();
  for (std::size_t i = 0; i < snapshot.size(); ++i)
    list += (i ? ", " : "") + snapshot[i]->Description();
  return Object::Description() + " - layers: " + list + ")";
}

unsigned HvKeyboardSetup::countOfLayers() const {
  std::shared_lock lock(layersArrayLock_);
  return static_cast<unsigned>(layersArray_.size());
}

LayerList HvKeyboardSetup::layersArray() const {
  std::shared_lock lock(layersArrayLock_);
  return layersArray_;
}

LayerList HvKeyboardSetup::layersArraySortedByNoteRange() const {
  LayerList sorted = layersArray();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->compareUsingNoteRange(*b) < 0; });
  return sorted;
}

void HvKeyboardSetup::insertObjectInLayersAtIndex(std::shared_ptr<HvKeyboardLayer> layer,
                                                  unsigned index) {
  {
    std::unique_lock lock(layersArrayLock_);
    if (!layer || index > layersArray_.size()) return;
    layersArray_.insert(layersArray_.begin() + index, std::move(layer));
  }
  PostChanged();
}

void HvKeyboardSetup::removeObjectFromLayersAtIndex(unsigned index) {
  {
    std::unique_lock lock(layersArrayLock_);
    if (index >= layersArray_.size()) return;
    layersArray_.erase(layersArray_.begin() + index);
  }
  PostChanged();
}

void HvKeyboardSetup::addLayer(std::shared_ptr<HvKeyboardLayer> layer) {
  insertObjectInLayersAtIndex(std::move(layer), countOfLayers());
}

void HvKeyboardSetup::removeLayer(const HvKeyboardLayer& layer) {
  auto matches = [&](const std::shared_ptr<HvKeyboardLayer>& l) {
    return l.get() == &layer || l->IsEqual(layer);
  };
  const LayerList snapshot = layersArray();
  if (std::none_of(snapshot.begin(), snapshot.end(), matches)) {
    base::SystemLog(
        "Invalid parameter not satisfying: [layersArray indexOfObject:aLayer] != NSNotFound");
    return;
  }
  std::unique_lock lock(layersArrayLock_);
  auto it = std::find_if(layersArray_.begin(), layersArray_.end(), matches);
  if (it != layersArray_.end()) layersArray_.erase(it);
}

void HvKeyboardSetup::setLayersArray(const LayerList& layers) {
  {
    std::unique_lock lock(layersArrayLock_);
    if (&layers == &layersArray_) return;
    layersArray_ = layers;
  }
  PostChanged();
}

std::vector<HvRange> HvKeyboardSetup::unusedRangesArray() const {
  std::vector<HvRange> out;
  int scan = 0;
  for (const auto& layer : layersArraySortedByNoteRange()) {
    const int low = layer->lowNote();
    if (scan < low)
      out.push_back({static_cast<std::uint32_t>(scan), static_cast<std::uint32_t>(low - scan)});
    scan = std::max(scan, layer->highNote() + 1);
  }
  if (scan <= 127)
    out.push_back({static_cast<std::uint32_t>(scan), static_cast<std::uint32_t>(128 - scan)});
  return out;
}

bool HvKeyboardItem::IsEqual(const foundation::Object& other) const {
  if (const auto* item = dynamic_cast<const HvKeyboardItem*>(&other)) return item->index_ == index_;
  if (const auto* boxed = dynamic_cast<const foundation::ValueObject*>(&other)) {
    const foundation::Value& v = boxed->value();
    return (v.is_integer() || v.is_real()) && v.as_int() == index_;
  }
  return false;
}

}  // namespace pdx::models
