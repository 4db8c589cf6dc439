// HvKeyboardSetup: the ordered list of keyboard layers that one node holds
// for one of the performer's keyboards, under a read-write lock (the
// keyboard display reads it on its calculation thread while the main
// thread edits it; readers get snapshots). It also answers which stretches
// of the keyboard no layer covers. HvKeyboardItem pairs a keyboard index
// with a display text for the channel inspector's keyboard list.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Models/Keyboard/keyboard_layer.h"

namespace pdx::models {

inline constexpr std::string_view kKeyboardLayersChangedNotification =
    "Keyboard layers Changed Notification";

using LayerList = std::vector<std::shared_ptr<HvKeyboardLayer>>;

class HvKeyboardSetup : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvKeyboardSetup";
  static void Register();
  static std::shared_ptr<HvKeyboardSetup> make();  // init: empty, posts once

  std::string_view ClassName() const override { return kClassName; }
  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;
  std::string Description() const override;

  unsigned countOfLayers() const;
  LayerList layersArray() const;  // a snapshot
  LayerList layersArraySortedByNoteRange() const;
  // An index beyond the list changes nothing and posts nothing.
  void insertObjectInLayersAtIndex(std::shared_ptr<HvKeyboardLayer> layer, unsigned index);
  void removeObjectFromLayersAtIndex(unsigned index);
  void addLayer(std::shared_ptr<HvKeyboardLayer> layer);
  // A layer the setup does not hold is a caller error: logged, nothing changes.
  void removeLayer(const HvKeyboardLayer& layer);
  void setLayersArray(const LayerList& layers);
  // The stretches of the 128 notes no layer covers, ascending.
  std::vector<HvRange> unusedRangesArray() const;

 private:
  void PostChanged();
  mutable std::shared_mutex layersArrayLock_;
  LayerList layersArray_;
};

class HvKeyboardItem : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvKeyboardItem";
  HvKeyboardItem(std::int32_t index, std::string description)
      : index_(index), description_(std::move(description)) {}
  static std::shared_ptr<HvKeyboardItem> keyboardItemWithIndex(std::int32_t index,
                                                               std::string text) {
    return std::make_shared<HvKeyboardItem>(index, std::move(text));
  }
  std::string_view ClassName() const override { return kClassName; }
  std::int32_t index() const { return index_; }
  std::int32_t longValue() const { return index_; }
  std::string Description() const override { return description_; }
  // Equal to anything that answers the same long value: another item or a
  // number object.
  bool IsEqual(const foundation::Object& other) const override;
  std::size_t Hash() const override { return static_cast<std::size_t>(index_); }

 private:
  std::int32_t index_;
  std::string description_;
};

}  // namespace pdx::models
