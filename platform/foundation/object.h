// The object model of the performance layer: a root class for model objects
// (shared ownership through an atomic reference count, a class name and a
// per-class version, copying, equality and hashing), the class registry
// that keyed decoding uses as its allowlist, and the boxed values (numbers,
// strings, data), arrays and dictionaries that model objects hold and
// archive. Key-value observing lives on the same root class
// (foundation/key_value_observing.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.h"

namespace pdx::foundation {

class Object;
class KeyedArchiver;
class KeyedUnarchiver;
class ObservationInfo;
using ObjectRef = std::shared_ptr<Object>;

// Root class. Objects are owned through ObjectRef (the shared pointer's
// count is the object's atomic reference count); back references that must
// not keep an object alive are plain pointers or weak pointers.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The class name under which the object is registered and archived.
  virtual std::string_view ClassName() const = 0;
  // The class version recorded in the registry (0 when none).
  int ClassVersion() const;
  // Whether the object is of the named class or one derived from it (by the
  // registry's chain of base names).
  bool IsKindOfClass(std::string_view class_name) const;

  // A new object equal to this one; null for classes that do not copy.
  virtual ObjectRef Copy() const { return nullptr; }
  // Equality and hashing: identity unless a class says otherwise. Objects
  // that compare equal have equal hashes.
  virtual bool IsEqual(const Object& other) const { return this == &other; }
  virtual std::size_t Hash() const;
  // One line for logs.
  virtual std::string Description() const;

  // Keyed archiving. Encode writes the object's keys; InitWithCoder fills
  // a blank object made by the registry and returns false when the object
  // gives itself up (decoding then yields the null placeholder).
  virtual void EncodeWithCoder(KeyedArchiver& coder) const;
  virtual bool InitWithCoder(KeyedUnarchiver& coder);

  // The current reference count (tests and diagnostics).
  long RetainCount() const { return weak_from_this().use_count(); }

  ObjectRef Self() { return shared_from_this(); }

  // Key-value observing support (foundation/key_value_observing.h).
  // The value of a key as an object, for the old and new values of change
  // reports; null for unknown keys.
  virtual ObjectRef ValueForKey(std::string_view key) const;
  ObservationInfo& Observations();
  ObservationInfo* ObservationsIfAny() const {
    return observations_.load(std::memory_order_acquire);
  }

 private:
  std::atomic<ObservationInfo*> observations_{nullptr};
};

// The class registry. Decoding instantiates only registered classes.
struct ClassInfo {
  std::string name;
  std::string base;  // empty for a root class
  int version = 0;
  std::function<ObjectRef()> make_blank;  // null: cannot be decoded
};

class ClassRegistry {
 public:
  static ClassRegistry& Shared();
  // Registers (or replaces) a class. Thread-safe.
  void Register(ClassInfo info);
  // The class or null.
  const ClassInfo* Find(std::string_view name) const;
  // The class and its bases, most derived first (the archive's "$classes").
  std::vector<std::string> Chain(std::string_view name) const;
  bool IsKindOf(std::string_view name, std::string_view base) const;
  void SetVersion(std::string_view name, int version);
  int Version(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<ClassInfo>> classes_;  // never removed: pointers stay valid
};

// Registers class T (which has `static constexpr std::string_view kClassName`
// and, for a derived class, `kBaseClassName`) once; use at namespace scope
// through PDX_REGISTER_CLASS or call from an initialiser.
template <typename T>
bool RegisterClass(std::string_view base, int version = 0) {
  ClassRegistry::Shared().Register(ClassInfo{std::string(T::kClassName), std::string(base), version,
                                             [] { return ObjectRef(std::make_shared<T>()); }});
  return true;
}

// The null placeholder: what decoding yields for an unknown class or an
// object that gave itself up. One shared instance.
class NullObject final : public Object {
 public:
  static constexpr std::string_view kClassName = "NSNull";
  std::string_view ClassName() const override { return kClassName; }
  static const ObjectRef& Shared();
  bool IsEqual(const Object& other) const override { return other.ClassName() == kClassName; }
  std::size_t Hash() const override { return 0x6e756c6c; }
};
bool IsNullPlaceholder(const ObjectRef& object);

// A boxed scalar: a number (integer, real or boolean), a string or bytes.
// In an archive a boxed value is stored as itself in the object table,
// unlike the inline scalars that an object writes under its own keys.
class ValueObject final : public Object {
 public:
  static constexpr std::string_view kClassName = "NSValue";
  explicit ValueObject(Value value) : value_(std::move(value)) {}
  std::string_view ClassName() const override;
  const Value& value() const { return value_; }
  ObjectRef Copy() const override { return std::make_shared<ValueObject>(value_); }
  bool IsEqual(const Object& other) const override;
  std::size_t Hash() const override;
  std::string Description() const override;

 private:
  Value value_;
};

ObjectRef MakeString(std::string_view text);
ObjectRef MakeNumber(std::int64_t value);
ObjectRef MakeUnsignedNumber(std::uint64_t value);
ObjectRef MakeReal(double value);
ObjectRef MakeBool(bool value);
ObjectRef MakeData(Data bytes);
// The boxed value, or null when the object is not a ValueObject.
const Value* BoxedValue(const ObjectRef& object);
// The boxed string, or empty.
std::string StringValue(const ObjectRef& object);
bool IsString(const ObjectRef& object);
bool IsNumber(const ObjectRef& object);

// Equality and hashing of object references for containers: by IsEqual and
// Hash; two nulls are equal.
bool ObjectsEqual(const ObjectRef& a, const ObjectRef& b);
struct ObjectRefHash {
  std::size_t operator()(const ObjectRef& o) const { return o ? o->Hash() : 0; }
};
struct ObjectRefEqual {
  bool operator()(const ObjectRef& a, const ObjectRef& b) const { return ObjectsEqual(a, b); }
};

// An ordered list of objects (shared elements).
class ArrayObject : public Object {
 public:
  static constexpr std::string_view kClassName = "NSMutableArray";
  ArrayObject() = default;
  explicit ArrayObject(std::vector<ObjectRef> items) : items_(std::move(items)) {}
  std::string_view ClassName() const override { return kClassName; }
  ObjectRef Copy() const override { return std::make_shared<ArrayObject>(items_); }
  bool IsEqual(const Object& other) const override;
  std::size_t Hash() const override { return items_.size(); }
  std::string Description() const override;
  void EncodeWithCoder(KeyedArchiver& coder) const override;
  bool InitWithCoder(KeyedUnarchiver& coder) override;

  std::vector<ObjectRef>& items() { return items_; }
  const std::vector<ObjectRef>& items() const { return items_; }

 private:
  std::vector<ObjectRef> items_;
};

// A map from keys to objects, compared by IsEqual and Hash of the keys.
// Iteration follows insertion order (archives come out the same every time).
class DictionaryObject : public Object {
 public:
  static constexpr std::string_view kClassName = "NSMutableDictionary";
  using Entry = std::pair<ObjectRef, ObjectRef>;
  DictionaryObject() = default;
  std::string_view ClassName() const override { return kClassName; }
  ObjectRef Copy() const override;
  bool IsEqual(const Object& other) const override;
  std::size_t Hash() const override { return entries_.size(); }
  std::string Description() const override;
  void EncodeWithCoder(KeyedArchiver& coder) const override;
  bool InitWithCoder(KeyedUnarchiver& coder) override;

  ObjectRef Get(const ObjectRef& key) const;
  ObjectRef Get(std::string_view key) const { return Get(MakeString(key)); }
  void Set(const ObjectRef& key, ObjectRef value);
  void Set(std::string_view key, ObjectRef value) { Set(MakeString(key), std::move(value)); }
  bool Remove(const ObjectRef& key);
  std::size_t size() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::ptrdiff_t IndexOf(const ObjectRef& key) const;
  std::vector<Entry> entries_;
};

// A shared ArrayObject or DictionaryObject of `object`, or null.
std::shared_ptr<ArrayObject> AsArray(const ObjectRef& object);
std::shared_ptr<DictionaryObject> AsDictionary(const ObjectRef& object);

// Registers the foundation's own classes (arrays, dictionaries, the
// placeholder); called by the registry itself on first use.
void RegisterFoundationClasses(ClassRegistry& registry);

}  // namespace pdx::foundation
