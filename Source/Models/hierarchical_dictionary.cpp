#include "Models/hierarchical_dictionary.h"

#include <mutex>

#include "Models/concert_folder.h"

namespace pdx::models {

using foundation::AsDictionary;
using foundation::DictionaryObject;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using foundation::MakeBool;
using foundation::ObjectsEqual;

namespace {

ObjectRef CopyOf(const ObjectRef& o) {
  if (!o) return nullptr;
  ObjectRef c = o->Copy();
  return c ? c : o;
}

bool FlagIn(const DictionaryObject& d, const ObjectRef& key, bool absent) {
  const ObjectRef v = d.Get(key);
  if (!v) return absent;
  const foundation::Value* b = foundation::BoxedValue(v);
  return b ? b->as_bool() : absent;
}

std::shared_ptr<DictionaryObject> DictionaryOrEmpty(const ObjectRef& o) {
  auto d = AsDictionary(o);
  return d ? d : std::make_shared<DictionaryObject>();
}

}  // namespace

bool SetContains(const ObjectSet& set, const ObjectRef& o) {
  for (const ObjectRef& e : set)
    if (ObjectsEqual(e, o)) return true;
  return false;
}

void SetAdd(ObjectSet& set, const ObjectRef& o) {
  if (!SetContains(set, o)) set.push_back(o);
}

void HvMaskedDictionary::Register() {
  foundation::RegisterClass<HvMaskedDictionary>("NSObject");
  foundation::RegisterClass<HvHierarchicalDictionary>(HvMaskedDictionary::kClassName);
  foundation::RegisterClass<HvReversingHierarchicalDictionary>(
      HvHierarchicalDictionary::kClassName);
  foundation::RegisterClass<HvPluginHierarchicalDictionary>(HvHierarchicalDictionary::kClassName);
}

// ---------------------------------------------------------------------------
// Masked dictionary

HvMaskedDictionary::HvMaskedDictionary()
    : realDict_(std::make_shared<DictionaryObject>()),
      overrideDict_(std::make_shared<DictionaryObject>()),
      containsDictionary_(std::make_shared<DictionaryObject>()) {}

HvMaskedDictionary::~HvMaskedDictionary() = default;

void HvMaskedDictionary::setObject(ObjectRef value, const ObjectRef& key) {
  if (!key) return;
  std::unique_lock lock(rwlock_);
  if (value) {
    realDict_->Set(key, std::move(value));
  } else {
    realDict_->Remove(key);
  }
}

ObjectRef HvMaskedDictionary::objectForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return CopyOf(_objectForKey(key));
}

void HvMaskedDictionary::removeObjectForKey(const ObjectRef& key) {
  std::unique_lock lock(rwlock_);
  realDict_->Remove(key);
}

void HvMaskedDictionary::addEntriesFromDictionary(const DictionaryObject& entries) {
  std::unique_lock lock(rwlock_);
  for (const auto& [k, v] : entries.entries())
    if (k && v) realDict_->Set(k, v);
}

void HvMaskedDictionary::setOverride(bool on, const ObjectRef& key) {
  if (!key) return;
  std::unique_lock lock(rwlock_);
  overrideDict_->Set(key, MakeBool(on));
}

bool HvMaskedDictionary::overrideForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return _overrideForKey(key);
}

void HvMaskedDictionary::setContains(bool on, const ObjectRef& key) {
  if (!key) return;
  std::unique_lock lock(rwlock_);
  containsDictionary_->Set(key, MakeBool(on));
}

bool HvMaskedDictionary::containsForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return _containsForKey(key);
}

void HvMaskedDictionary::setContainsBasedOnExistenceOfMapping(bool, const ObjectRef&) {}

ObjectRef HvMaskedDictionary::activeObjectForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return CopyOf(_activeObjectForKey(key));
}

ObjectRef HvMaskedDictionary::effectiveObjectForKey(const ObjectRef& key,
                                                    HvAbstractNode** owner) const {
  std::shared_lock lock(rwlock_);
  HvAbstractNode* scratch = nullptr;
  return CopyOf(_effectiveObjectForKey(key, owner ? owner : &scratch));
}

ObjectRef HvMaskedDictionary::effectiveObjectForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return CopyOf(_effectiveObjectForKey(key));
}

HvAbstractNode* HvMaskedDictionary::ownerForEffectiveObjectForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return _ownerForEffectiveObjectForKey(key);
}

bool HvMaskedDictionary::effectiveObjectExistsForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  HvAbstractNode* owner = nullptr;
  return _effectiveObjectForKey(key, &owner) != nullptr;
}

std::vector<ObjectRef> HvMaskedDictionary::allKeys() const {
  std::shared_lock lock(rwlock_);
  std::vector<ObjectRef> keys;
  for (const auto& e : realDict_->entries()) keys.push_back(CopyOf(e.first));
  return keys;
}

std::vector<ObjectRef> HvMaskedDictionary::allValues() const {
  std::shared_lock lock(rwlock_);
  std::vector<ObjectRef> values;
  for (const auto& e : realDict_->entries()) values.push_back(CopyOf(e.second));
  return values;
}

std::size_t HvMaskedDictionary::count() const {
  std::shared_lock lock(rwlock_);
  return realDict_->size();
}

std::string HvMaskedDictionary::Description() const {
  std::shared_lock lock(rwlock_);
  return realDict_->Description();
}

ObjectRef HvMaskedDictionary::_objectForKey(const ObjectRef& key) const {
  return realDict_->Get(key);
}

ObjectRef HvMaskedDictionary::_activeObjectForKey(const ObjectRef& key) const {
  return _containsForKey(key) ? _objectForKey(key) : nullptr;
}

bool HvMaskedDictionary::_overrideForKey(const ObjectRef& key) const {
  return FlagIn(*overrideDict_, key, false);
}

bool HvMaskedDictionary::_containsForKey(const ObjectRef& key) const {
  return FlagIn(*containsDictionary_, key, false);
}

ObjectRef HvMaskedDictionary::_effectiveObjectForKey(const ObjectRef& key,
                                                     HvAbstractNode** owner) const {
  *owner = nullptr;
  return _activeObjectForKey(key);
}

ObjectRef HvMaskedDictionary::_effectiveObjectForKey(const ObjectRef& key) const {
  HvAbstractNode* owner = nullptr;
  return _effectiveObjectForKey(key, &owner);
}

HvAbstractNode* HvMaskedDictionary::_ownerForEffectiveObjectForKey(const ObjectRef&) const {
  return nullptr;
}

std::shared_ptr<HvMaskedDictionary> HvMaskedDictionary::MakeBlank() const {
  return std::make_shared<HvMaskedDictionary>();
}

void HvMaskedDictionary::CopyFieldsInto(HvMaskedDictionary&) const {}

ObjectRef HvMaskedDictionary::Copy() const {
  std::shared_ptr<HvMaskedDictionary> copy = MakeBlank();
  std::shared_ptr<DictionaryObject> values;
  std::shared_ptr<DictionaryObject> contains;
  {
    std::shared_lock lock(rwlock_);
    values = AsDictionary(realDict_->Copy());
    contains = AsDictionary(containsDictionary_->Copy());
    CopyFieldsInto(*copy);
  }
  // Through the copy's own setter, so a reversing copy builds its reverse
  // map; override flags are not copied.
  copy->addEntriesFromDictionary(*values);
  {
    std::unique_lock lock(copy->rwlock_);
    copy->containsDictionary_ = contains;
  }
  return copy;
}

void HvMaskedDictionary::EncodeWithCoder(KeyedArchiver& coder) const {
  std::shared_lock lock(rwlock_);
  coder.EncodeObject(realDict_, "realDict");
  coder.EncodeObject(overrideDict_, "overrideDict");
  coder.EncodeObject(containsDictionary_, "containsDictionary");
}

bool HvMaskedDictionary::InitWithCoder(KeyedUnarchiver& coder) {
  std::unique_lock lock(rwlock_);
  realDict_ = DictionaryOrEmpty(coder.DecodeObject("realDict"));
  overrideDict_ = DictionaryOrEmpty(coder.DecodeObject("overrideDict"));
  containsDictionary_ = DictionaryOrEmpty(coder.DecodeObject("containsDictionary"));
  return coder.ok();
}

// ---------------------------------------------------------------------------
// Hierarchical dictionary

std::shared_ptr<HvHierarchicalDictionary> HvHierarchicalDictionary::dictionaryWithOwner(
    const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup) {
  auto d = std::make_shared<HvHierarchicalDictionary>();
  d->setOwner(owner, lookup);
  return d;
}

void HvHierarchicalDictionary::setOwner(const std::shared_ptr<HvAbstractNode>& owner,
                                        std::string_view lookup) {
  std::unique_lock lock(rwlock_);
  owner_ = owner;
  lookupSelector_ = std::string(lookup);
}

std::shared_ptr<HvAbstractNode> HvHierarchicalDictionary::owner() const {
  std::shared_lock lock(rwlock_);
  return owner_.lock();
}

std::shared_ptr<HvHierarchicalDictionary> HvHierarchicalDictionary::DictionaryOf(
    HvAbstractNode* node) const {
  if (!node) return nullptr;
  if (lookupSelector_ == kLookupParameterMappingMap) return node->parameterMappingMap();
  if (lookupSelector_ == kLookupDictForIdentity) {
    // Looked up, never made: a node without one answers nothing.
    return std::dynamic_pointer_cast<HvHierarchicalDictionary>(
        node->existingDictForIdentity(identity_));
  }
  return nullptr;  // an unknown method name read from a file: no lookup
}

std::shared_ptr<HvHierarchicalDictionary> HvHierarchicalDictionary::ParentDictionary() const {
  auto owner = owner_.lock();
  if (!owner) return nullptr;
  auto d = DictionaryOf(owner->parent());
  // A damaged tree that leads back to this dictionary ends the walk.
  return d.get() == this ? nullptr : d;
}

std::shared_ptr<HvHierarchicalDictionary> HvHierarchicalDictionary::DefaultsDictionary() const {
  auto owner = owner_.lock();
  if (!owner) return nullptr;
  auto d = DictionaryOf(owner->defaultsNode());
  return d.get() == this ? nullptr : d;
}

ObjectRef HvHierarchicalDictionary::_effectiveObjectForKey(const ObjectRef& key,
                                                           HvAbstractNode** owner) const {
  auto node = owner_.lock();
  auto parent = ParentDictionary();
  if (_overrideForKey(key)) {
    if (ObjectRef own = _activeObjectForKey(key)) {
      *owner = node.get();
      return own;
    }
    if (parent) return parent->effectiveObjectForKey(key, owner);
    return nullptr;
  }
  if (parent) {
    HvAbstractNode* found_owner = *owner;
    if (ObjectRef v = parent->effectiveObjectForKey(key, &found_owner)) {
      *owner = found_owner;
      return v;
    }
  }
  if (ObjectRef own = _activeObjectForKey(key)) {
    *owner = node.get();
    return own;
  }
  return nullptr;
}

ObjectRef HvHierarchicalDictionary::_effectiveObjectForKey(const ObjectRef& key) const {
  HvAbstractNode* owner = nullptr;
  if (ObjectRef v = _effectiveObjectForKey(key, &owner)) return v;
  if (auto defaults = DefaultsDictionary()) return defaults->effectiveObjectForKey(key, &owner);
  return nullptr;
}

HvAbstractNode* HvHierarchicalDictionary::_ownerForEffectiveObjectForKey(
    const ObjectRef& key) const {
  HvAbstractNode* owner = nullptr;
  if (_effectiveObjectForKey(key, &owner)) return owner;
  if (auto defaults = DefaultsDictionary()) {
    HvAbstractNode* defaults_owner = owner;
    if (defaults->effectiveObjectForKey(key, &defaults_owner)) return defaults_owner;
  }
  return owner;
}

std::shared_ptr<HvMaskedDictionary> HvHierarchicalDictionary::MakeBlank() const {
  return std::make_shared<HvHierarchicalDictionary>();
}

void HvHierarchicalDictionary::CopyFieldsInto(HvMaskedDictionary& copy) const {
  auto& h = static_cast<HvHierarchicalDictionary&>(copy);
  h.owner_ = owner_;
  h.lookupSelector_ = lookupSelector_;
}

void HvHierarchicalDictionary::EncodeWithCoder(KeyedArchiver& coder) const {
  HvMaskedDictionary::EncodeWithCoder(coder);
  std::shared_lock lock(rwlock_);
  coder.EncodeObject(owner_.lock(), "owner");
  coder.EncodeObject(foundation::MakeString(lookupSelector_), "lookupSelector");
}

bool HvHierarchicalDictionary::InitWithCoder(KeyedUnarchiver& coder) {
  if (!HvMaskedDictionary::InitWithCoder(coder)) return false;
  auto owner = std::dynamic_pointer_cast<HvAbstractNode>(coder.DecodeBackReference("owner"));
  const std::string lookup = foundation::StringValue(coder.DecodeObject("lookupSelector"));
  std::unique_lock lock(rwlock_);
  owner_ = owner;
  lookupSelector_ = lookup;
  return coder.ok();
}

// ---------------------------------------------------------------------------
// Reversing dictionary

std::shared_ptr<HvReversingHierarchicalDictionary>
HvReversingHierarchicalDictionary::dictionaryWithOwner(const std::shared_ptr<HvAbstractNode>& owner,
                                                       std::string_view lookup) {
  auto d = std::make_shared<HvReversingHierarchicalDictionary>();
  d->setOwner(owner, lookup);
  return d;
}

void HvReversingHierarchicalDictionary::setObject(ObjectRef value, const ObjectRef& key) {
  if (!key) return;
  ObjectRef current;
  {
    std::shared_lock lock(rwlock_);
    current = _objectForKey(key);
  }
  if (current && current != value) removeObjectForKey(key);
  std::unique_lock lock(rwlock_);
  if (!value) {
    realDict_->Remove(key);
    return;
  }
  realDict_->Set(key, value);
  for (ReverseEntry& e : reverseMap_) {
    if (ObjectsEqual(e.value, value)) {
      SetAdd(e.keys, key);
      return;
    }
  }
  reverseMap_.push_back({value, ObjectSet{key}});
}

void HvReversingHierarchicalDictionary::removeObjectForKey(const ObjectRef& key) {
  std::unique_lock lock(rwlock_);
  const ObjectRef value = realDict_->Get(key);
  if (!value) return;  // no value: the reverse map is not touched
  for (auto it = reverseMap_.begin(); it != reverseMap_.end(); ++it) {
    if (!ObjectsEqual(it->value, value)) continue;
    if (it->keys.size() == 1) {
      reverseMap_.erase(it);
    } else {
      std::erase_if(it->keys, [&](const ObjectRef& k) { return ObjectsEqual(k, key); });
    }
    break;
  }
  realDict_->Remove(key);
}

void HvReversingHierarchicalDictionary::addEntriesFromDictionary(const DictionaryObject& entries) {
  const std::vector<DictionaryObject::Entry> snapshot = entries.entries();
  for (const auto& [k, v] : snapshot) setObject(v, k);
}

std::optional<ObjectSet> HvReversingHierarchicalDictionary::reverseMapObjectForKey(
    const ObjectRef& value) const {
  std::shared_lock lock(rwlock_);
  for (const ReverseEntry& e : reverseMap_)
    if (ObjectsEqual(e.value, value)) return e.keys;
  return std::nullopt;
}

std::shared_ptr<HvReversingHierarchicalDictionary> HvReversingHierarchicalDictionary::ReversingOf(
    const std::shared_ptr<HvHierarchicalDictionary>& d) const {
  return std::dynamic_pointer_cast<HvReversingHierarchicalDictionary>(d);
}

ObjectSet HvReversingHierarchicalDictionary::_allReverseKeysForObject(
    const ObjectRef& value) const {
  ObjectSet keys;
  for (const ReverseEntry& e : reverseMap_) {
    if (ObjectsEqual(e.value, value)) {
      keys = e.keys;
      break;
    }
  }
  if (auto parent = ReversingOf(ParentDictionary())) {
    for (const ObjectRef& k : parent->allReverseKeysForObject(value)) SetAdd(keys, k);
  }
  return keys;
}

ObjectSet HvReversingHierarchicalDictionary::allReverseKeysForObject(const ObjectRef& value) const {
  std::shared_lock lock(rwlock_);
  return _allReverseKeysForObject(value);
}

ObjectSet HvReversingHierarchicalDictionary::effectiveReverseKeysForObject(
    const ObjectRef& value) const {
  std::shared_lock lock(rwlock_);
  ObjectSet keys = _allReverseKeysForObject(value);
  if (auto defaults = ReversingOf(DefaultsDictionary())) {
    for (const ObjectRef& k : defaults->allReverseKeysForObject(value)) SetAdd(keys, k);
  }
  std::erase_if(
      keys, [&](const ObjectRef& k) { return !ObjectsEqual(_effectiveObjectForKey(k), value); });
  return keys;
}

ObjectSet HvReversingHierarchicalDictionary::_nonDefaultEffectiveMappedKeys() const {
  ObjectSet keys;
  for (const auto& e : realDict_->entries()) SetAdd(keys, e.first);
  if (auto parent = ReversingOf(ParentDictionary())) {
    for (const ObjectRef& k : parent->nonDefaultEffectiveMappedKeys()) SetAdd(keys, k);
  }
  return keys;
}

ObjectSet HvReversingHierarchicalDictionary::nonDefaultEffectiveMappedKeys() const {
  std::shared_lock lock(rwlock_);
  return _nonDefaultEffectiveMappedKeys();
}

ObjectSet HvReversingHierarchicalDictionary::effectiveMappedKeys() const {
  std::shared_lock lock(rwlock_);
  ObjectSet keys = _nonDefaultEffectiveMappedKeys();
  if (auto defaults = ReversingOf(DefaultsDictionary())) {
    for (const ObjectRef& k : defaults->nonDefaultEffectiveMappedKeys()) SetAdd(keys, k);
  }
  return keys;
}

std::string HvReversingHierarchicalDictionary::reverseMapDescription() const {
  std::shared_lock lock(rwlock_);
  std::string out = "{";
  for (const ReverseEntry& e : reverseMap_) {
    out += e.value->Description() + " = (";
    for (std::size_t i = 0; i < e.keys.size(); ++i)
      out += (i ? ", " : "") + e.keys[i]->Description();
    out += "); ";
  }
  return out + "}";
}

std::shared_ptr<HvMaskedDictionary> HvReversingHierarchicalDictionary::MakeBlank() const {
  return std::make_shared<HvReversingHierarchicalDictionary>();
}

bool HvReversingHierarchicalDictionary::InitWithCoder(KeyedUnarchiver& coder) {
  if (!HvHierarchicalDictionary::InitWithCoder(coder)) return false;
  // The reverse map is not archived: rebuild it from the own values.
  std::shared_ptr<DictionaryObject> values;
  {
    std::unique_lock lock(rwlock_);
    values = realDict_;
    realDict_ = std::make_shared<DictionaryObject>();
    reverseMap_.clear();
  }
  addEntriesFromDictionary(*values);
  return true;
}

// ---------------------------------------------------------------------------
// Per-control dictionary

std::shared_ptr<HvPluginHierarchicalDictionary> HvPluginHierarchicalDictionary::dictionaryWithOwner(
    const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup, ObjectRef identity) {
  auto d = std::make_shared<HvPluginHierarchicalDictionary>();
  d->setOwner(owner, lookup, std::move(identity));
  return d;
}

void HvPluginHierarchicalDictionary::setOwner(const std::shared_ptr<HvAbstractNode>& owner,
                                              std::string_view lookup, ObjectRef identity) {
  HvHierarchicalDictionary::setOwner(owner, lookup);
  std::unique_lock lock(rwlock_);
  identity_ = std::move(identity);
  if (!containsBasedOnMappingExistence_)
    containsBasedOnMappingExistence_ = std::make_shared<DictionaryObject>();
}

void HvPluginHierarchicalDictionary::setContainsBasedOnExistenceOfMapping(bool on,
                                                                          const ObjectRef& key) {
  if (!key) return;
  std::unique_lock lock(rwlock_);
  if (!containsBasedOnMappingExistence_)
    containsBasedOnMappingExistence_ = std::make_shared<DictionaryObject>();
  containsBasedOnMappingExistence_->Set(key, MakeBool(on));
}

bool HvPluginHierarchicalDictionary::containsBasedOnMappingForKey(const ObjectRef& key) const {
  std::shared_lock lock(rwlock_);
  return _containsBasedOnMappingForKey(key);
}

bool HvPluginHierarchicalDictionary::_containsBasedOnMappingForKey(const ObjectRef& key) const {
  return !containsBasedOnMappingExistence_ || FlagIn(*containsBasedOnMappingExistence_, key, true);
}

bool HvPluginHierarchicalDictionary::_overrideForKey(const ObjectRef&) const {
  auto node = owner_.lock();
  auto map = node ? node->parameterMappingMap() : nullptr;
  return map && map->overrideForKey(identity_);
}

bool HvPluginHierarchicalDictionary::_containsConsideringMappingForKey(const ObjectRef& key) const {
  if (!_containsForKey(key)) return false;
  if (!_containsBasedOnMappingForKey(key)) return true;
  auto node = owner_.lock();
  auto map = node ? node->parameterMappingMap() : nullptr;
  return map && map->ownerForEffectiveObjectForKey(identity_) == node.get();
}

ObjectRef HvPluginHierarchicalDictionary::_activeObjectForKey(const ObjectRef& key) const {
  if (_containsBasedOnMappingForKey(key) && !_containsConsideringMappingForKey(key)) return nullptr;
  return _objectForKey(key);
}

ObjectRef HvPluginHierarchicalDictionary::_effectiveObjectForKey(const ObjectRef& key,
                                                                 HvAbstractNode** owner) const {
  auto node = owner_.lock();
  if (_overrideForKey(key) && !_activeObjectForKey(key) && !ParentDictionary()) {
    *owner = node.get();
    return nullptr;
  }
  return HvHierarchicalDictionary::_effectiveObjectForKey(key, owner);
}

ObjectRef HvPluginHierarchicalDictionary::_effectiveObjectForKey(const ObjectRef& key) const {
  HvAbstractNode* owner = nullptr;
  ObjectRef v = _effectiveObjectForKey(key, &owner);
  if (v && !(_overrideForKey(key) && !_containsConsideringMappingForKey(key))) return v;
  auto defaults = DefaultsDictionary();
  return defaults ? defaults->effectiveObjectForKey(key, &owner) : nullptr;
}

std::shared_ptr<HvMaskedDictionary> HvPluginHierarchicalDictionary::MakeBlank() const {
  return std::make_shared<HvPluginHierarchicalDictionary>();
}

void HvPluginHierarchicalDictionary::CopyFieldsInto(HvMaskedDictionary& copy) const {
  HvHierarchicalDictionary::CopyFieldsInto(copy);
  auto& p = static_cast<HvPluginHierarchicalDictionary&>(copy);
  p.identity_ = identity_;
  p.containsBasedOnMappingExistence_ = containsBasedOnMappingExistence_
                                           ? AsDictionary(containsBasedOnMappingExistence_->Copy())
                                           : std::make_shared<DictionaryObject>();
}

void HvPluginHierarchicalDictionary::EncodeWithCoder(KeyedArchiver& coder) const {
  HvHierarchicalDictionary::EncodeWithCoder(coder);
  std::shared_lock lock(rwlock_);
  coder.EncodeObject(identity_, "identity");
  coder.EncodeObject(containsBasedOnMappingExistence_, "containsBasedOnMappingExistence");
}

bool HvPluginHierarchicalDictionary::InitWithCoder(KeyedUnarchiver& coder) {
  if (!HvHierarchicalDictionary::InitWithCoder(coder)) return false;
  ObjectRef identity = coder.DecodeObject("identity");
  auto flags = DictionaryOrEmpty(coder.DecodeObject("containsBasedOnMappingExistence"));
  std::unique_lock lock(rwlock_);
  identity_ = std::move(identity);
  containsBasedOnMappingExistence_ = std::move(flags);
  return coder.ok();
}

}  // namespace pdx::models
