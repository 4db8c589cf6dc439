// The dictionaries through which a concert node inherits values from the
// nodes above it and overrides them. A masked dictionary holds a node's own
// values with an override flag and a contains flag per key, under its own
// read-write lock. A hierarchical dictionary belongs to a node and finds
// the matching dictionary of any other node through a lookup method; its
// effective value of a key comes from the node nearest the root that holds
// one, unless a node below overrides, and falls back to the layout's
// defaults node. The reversing form also knows, for every value, the keys
// that hold it (which screen controls show the same target); the
// per-control form counts a setting only together with the control's
// mapping.
//
// Locking: questions hold their dictionary's read lock, changes its write
// lock; the inner operations (names with a leading underscore) run under
// the lock their caller holds. Walking to another node's dictionary goes
// through its public, locking operations, from the asking node towards the
// root, then the defaults node; a change calls no other dictionary while
// it holds its write lock. Readers: the main thread and the layout's
// calculate thread; writers: the main thread.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Models/identity.h"
#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

class HvAbstractNode;
using foundation::ObjectRef;
// A set of objects compared by equality, in insertion order.
using ObjectSet = std::vector<ObjectRef>;
bool SetContains(const ObjectSet& set, const ObjectRef& o);
void SetAdd(ObjectSet& set, const ObjectRef& o);

class HvMaskedDictionary : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvMaskedDictionary";
  static void Register();
  std::string_view ClassName() const override { return kClassName; }

  HvMaskedDictionary();
  ~HvMaskedDictionary() override;

  virtual void setObject(ObjectRef value, const ObjectRef& key);
  ObjectRef objectForKey(const ObjectRef& key) const;
  virtual void removeObjectForKey(const ObjectRef& key);
  virtual void addEntriesFromDictionary(const foundation::DictionaryObject& entries);
  void setOverride(bool on, const ObjectRef& key);
  bool overrideForKey(const ObjectRef& key) const;
  void setContains(bool on, const ObjectRef& key);
  bool containsForKey(const ObjectRef& key) const;
  virtual void setContainsBasedOnExistenceOfMapping(bool on, const ObjectRef& key);
  ObjectRef activeObjectForKey(const ObjectRef& key) const;
  // The tree rule alone; `owner` receives the node that holds the value
  // (left as it was when nothing is found).
  ObjectRef effectiveObjectForKey(const ObjectRef& key, HvAbstractNode** owner) const;
  // The tree rule with the defaults fallback.
  ObjectRef effectiveObjectForKey(const ObjectRef& key) const;
  HvAbstractNode* ownerForEffectiveObjectForKey(const ObjectRef& key) const;
  bool effectiveObjectExistsForKey(const ObjectRef& key) const;
  std::vector<ObjectRef> allKeys() const;
  std::vector<ObjectRef> allValues() const;
  std::size_t count() const;

  std::string Description() const override;
  ObjectRef Copy() const override;
  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

 protected:
  // A blank of the same class for Copy; subclasses fill their own fields.
  virtual std::shared_ptr<HvMaskedDictionary> MakeBlank() const;
  virtual void CopyFieldsInto(HvMaskedDictionary& copy) const;

  ObjectRef _objectForKey(const ObjectRef& key) const;
  virtual ObjectRef _activeObjectForKey(const ObjectRef& key) const;
  virtual bool _overrideForKey(const ObjectRef& key) const;
  bool _containsForKey(const ObjectRef& key) const;
  virtual ObjectRef _effectiveObjectForKey(const ObjectRef& key, HvAbstractNode** owner) const;
  virtual ObjectRef _effectiveObjectForKey(const ObjectRef& key) const;
  virtual HvAbstractNode* _ownerForEffectiveObjectForKey(const ObjectRef& key) const;

  mutable std::shared_mutex rwlock_;
  std::shared_ptr<foundation::DictionaryObject> realDict_;
  std::shared_ptr<foundation::DictionaryObject> overrideDict_;
  std::shared_ptr<foundation::DictionaryObject> containsDictionary_;
};

// The lookup methods a hierarchical dictionary can name.
inline constexpr std::string_view kLookupParameterMappingMap = "parameterMappingMap";
inline constexpr std::string_view kLookupDictForIdentity = "dictForIdentity:";

class HvHierarchicalDictionary : public HvMaskedDictionary {
 public:
  static constexpr std::string_view kClassName = "HvHierarchicalDictionary";
  std::string_view ClassName() const override { return kClassName; }

  static std::shared_ptr<HvHierarchicalDictionary> dictionaryWithOwner(
      const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup);
  void setOwner(const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup);
  std::shared_ptr<HvAbstractNode> owner() const;
  const std::string& lookupSelector() const { return lookupSelector_; }
  const ObjectRef& identity() const { return identity_; }

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

 protected:
  std::shared_ptr<HvMaskedDictionary> MakeBlank() const override;
  void CopyFieldsInto(HvMaskedDictionary& copy) const override;
  // The lookup method called on `node`: that node's matching dictionary.
  std::shared_ptr<HvHierarchicalDictionary> DictionaryOf(HvAbstractNode* node) const;
  std::shared_ptr<HvHierarchicalDictionary> ParentDictionary() const;
  std::shared_ptr<HvHierarchicalDictionary> DefaultsDictionary() const;

  ObjectRef _effectiveObjectForKey(const ObjectRef& key, HvAbstractNode** owner) const override;
  ObjectRef _effectiveObjectForKey(const ObjectRef& key) const override;
  HvAbstractNode* _ownerForEffectiveObjectForKey(const ObjectRef& key) const override;

  std::weak_ptr<HvAbstractNode> owner_;
  ObjectRef identity_;
  std::string lookupSelector_;
};

class HvReversingHierarchicalDictionary : public HvHierarchicalDictionary {
 public:
  static constexpr std::string_view kClassName = "HvReversingHierarchicalDictionary";
  std::string_view ClassName() const override { return kClassName; }

  static std::shared_ptr<HvReversingHierarchicalDictionary> dictionaryWithOwner(
      const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup);

  void setObject(ObjectRef value, const ObjectRef& key) override;
  void removeObjectForKey(const ObjectRef& key) override;
  void addEntriesFromDictionary(const foundation::DictionaryObject& entries) override;
  // The own keys that hold a value equal to `value`; empty for none.
  std::optional<ObjectSet> reverseMapObjectForKey(const ObjectRef& value) const;
  ObjectSet allReverseKeysForObject(const ObjectRef& value) const;
  ObjectSet effectiveReverseKeysForObject(const ObjectRef& value) const;
  ObjectSet nonDefaultEffectiveMappedKeys() const;
  ObjectSet effectiveMappedKeys() const;
  std::string reverseMapDescription() const;

  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

 protected:
  std::shared_ptr<HvMaskedDictionary> MakeBlank() const override;
  ObjectSet _allReverseKeysForObject(const ObjectRef& value) const;
  ObjectSet _nonDefaultEffectiveMappedKeys() const;
  std::shared_ptr<HvReversingHierarchicalDictionary> ReversingOf(
      const std::shared_ptr<HvHierarchicalDictionary>& d) const;

  struct ReverseEntry {
    ObjectRef value;
    ObjectSet keys;
  };
  std::vector<ReverseEntry> reverseMap_;  // under rwlock_
};

class HvPluginHierarchicalDictionary : public HvHierarchicalDictionary {
 public:
  static constexpr std::string_view kClassName = "HvPluginHierarchicalDictionary";
  std::string_view ClassName() const override { return kClassName; }

  static std::shared_ptr<HvPluginHierarchicalDictionary> dictionaryWithOwner(
      const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup, ObjectRef identity);
  void setOwner(const std::shared_ptr<HvAbstractNode>& owner, std::string_view lookup,
                ObjectRef identity);

  void setContainsBasedOnExistenceOfMapping(bool on, const ObjectRef& key) override;
  bool containsBasedOnMappingForKey(const ObjectRef& key) const;

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

 protected:
  std::shared_ptr<HvMaskedDictionary> MakeBlank() const override;
  void CopyFieldsInto(HvMaskedDictionary& copy) const override;
  bool _overrideForKey(const ObjectRef& key) const override;
  bool _containsBasedOnMappingForKey(const ObjectRef& key) const;
  bool _containsConsideringMappingForKey(const ObjectRef& key) const;
  ObjectRef _activeObjectForKey(const ObjectRef& key) const override;
  ObjectRef _effectiveObjectForKey(const ObjectRef& key, HvAbstractNode** owner) const override;
  ObjectRef _effectiveObjectForKey(const ObjectRef& key) const override;

  std::shared_ptr<foundation::DictionaryObject> containsBasedOnMappingExistence_;
};

}  // namespace pdx::models
