#include "foundation/object.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "foundation/key_value_observing.h"
#include "foundation/keyed_archiver.h"

namespace pdx::foundation {

// ---------------------------------------------------------------------------
// Object

Object::Object() = default;

Object::~Object() {
  delete observations_.exchange(nullptr, std::memory_order_acq_rel);
}

int Object::ClassVersion() const {
  return ClassRegistry::Shared().Version(ClassName());
}

bool Object::IsKindOfClass(std::string_view class_name) const {
  return ClassName() == class_name || ClassRegistry::Shared().IsKindOf(ClassName(), class_name);
}

std::size_t Object::Hash() const {
  return std::hash<const void*>{}(this);
}

std::string Object::Description() const {
  return fmt::format("<{} {}>", ClassName(), static_cast<const void*>(this));
}

void Object::EncodeWithCoder(KeyedArchiver& coder) const {
  (void)coder;
}

bool Object::InitWithCoder(KeyedUnarchiver& coder) {
  (void)coder;
  return true;
}

ObjectRef Object::ValueForKey(std::string_view key) const {
  (void)key;
  return nullptr;
}

ObservationInfo& Object::Observations() {
  ObservationInfo* info = observations_.load(std::memory_order_acquire);
  if (info) return *info;
  auto* fresh = new ObservationInfo();
  if (observations_.compare_exchange_strong(info, fresh, std::memory_order_acq_rel)) return *fresh;
  delete fresh;
  return *info;
}

// ---------------------------------------------------------------------------
// Registry

ClassRegistry& ClassRegistry::Shared() {
  static ClassRegistry* registry = [] {
    auto* r = new ClassRegistry();
    RegisterFoundationClasses(*r);
    return r;
  }();
  return *registry;
}

void ClassRegistry::Register(ClassInfo info) {
  std::lock_guard lock(mutex_);
  for (auto& existing : classes_) {
    if (existing->name == info.name) {
      // Registration may run more than once (static initialisers of
      // several users); the class keeps one entry whose pointer stays valid.
      existing->base = std::move(info.base);
      existing->version = info.version;
      existing->make_blank = std::move(info.make_blank);
      return;
    }
  }
  classes_.push_back(std::make_unique<ClassInfo>(std::move(info)));
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& c : classes_)
    if (c->name == name) return c.get();
  return nullptr;
}

std::vector<std::string> ClassRegistry::Chain(std::string_view name) const {
  std::vector<std::string> chain;
  std::string current(name);
  // Bases never nest this deep; the bound stops a loop of bases.
  for (int guard = 0; !current.empty() && guard < 64; ++guard) {
    chain.push_back(current);
    const ClassInfo* info = Find(current);
    if (!info) break;
    current = info->base;
  }
  if (chain.back() != "NSObject") chain.push_back("NSObject");
  return chain;
}

bool ClassRegistry::IsKindOf(std::string_view name, std::string_view base) const {
  for (const std::string& c : Chain(name))
    if (c == base) return true;
  return false;
}

void ClassRegistry::SetVersion(std::string_view name, int version) {
  std::lock_guard lock(mutex_);
  for (auto& c : classes_)
    if (c->name == name) c->version = version;
}

int ClassRegistry::Version(std::string_view name) const {
  const ClassInfo* info = Find(name);
  return info ? info->version : 0;
}

// ---------------------------------------------------------------------------
// Null placeholder and boxed values

const ObjectRef& NullObject::Shared() {
  static const ObjectRef shared = std::make_shared<NullObject>();
  return shared;
}

bool IsNullPlaceholder(const ObjectRef& object) {
  return object && object->ClassName() == NullObject::kClassName;
}

std::string_view ValueObject::ClassName() const {
  switch (value_.type()) {
    case Value::Type::kString:
      return "NSString";
    case Value::Type::kData:
      return "NSData";
    default:
      return "NSNumber";
  }
}

bool ValueObject::IsEqual(const Object& other) const {
  if (this == &other) return true;
  const auto* v = dynamic_cast<const ValueObject*>(&other);
  if (!v) return false;
  // Numbers compare by value whatever their stored kind (1 equals 1.0).
  if (value_.is_number() || value_.is_bool()) {
    if (!(v->value_.is_number() || v->value_.is_bool())) return false;
    if (value_.is_real() || v->value_.is_real()) return value_.as_real() == v->value_.as_real();
    return value_.as_integer().bits == v->value_.as_integer().bits;
  }
  return value_ == v->value_;
}

std::size_t ValueObject::Hash() const {
  switch (value_.type()) {
    case Value::Type::kString:
      return std::hash<std::string>{}(value_.as_string());
    case Value::Type::kData:
      return value_.as_data().size();
    default: {
      // Equal numbers hash alike: whole reals hash as their integer.
      const double d = value_.as_real();
      if (d == static_cast<double>(static_cast<std::int64_t>(d)))
        return std::hash<std::int64_t>{}(static_cast<std::int64_t>(d));
      return std::hash<double>{}(d);
    }
  }
}

std::string ValueObject::Description() const {
  switch (value_.type()) {
    case Value::Type::kString:
      return value_.as_string();
    case Value::Type::kData:
      return fmt::format("<{} bytes>", value_.as_data().size());
    case Value::Type::kReal:
      return fmt::format("{}", value_.as_real());
    case Value::Type::kBool:
      return value_.as_bool() ? "1" : "0";
    default: {
      const Integer i = value_.as_integer();
      return i.is_unsigned ? fmt::format("{}", static_cast<std::uint64_t>(i.bits))
                           : fmt::format("{}", i.bits);
    }
  }
}

ObjectRef MakeString(std::string_view text) {
  return std::make_shared<ValueObject>(Value(std::string(text)));
}
ObjectRef MakeNumber(std::int64_t value) {
  return std::make_shared<ValueObject>(Value(value));
}
ObjectRef MakeUnsignedNumber(std::uint64_t value) {
  return std::make_shared<ValueObject>(Value(value));
}
ObjectRef MakeReal(double value) {
  return std::make_shared<ValueObject>(Value(value));
}
ObjectRef MakeBool(bool value) {
  return std::make_shared<ValueObject>(Value(value));
}
ObjectRef MakeData(Data bytes) {
  return std::make_shared<ValueObject>(Value(std::move(bytes)));
}

const Value* BoxedValue(const ObjectRef& object) {
  const auto* v = dynamic_cast<const ValueObject*>(object.get());
  return v ? &v->value() : nullptr;
}

std::string StringValue(const ObjectRef& object) {
  const Value* v = BoxedValue(object);
  return v && v->is_string() ? v->as_string() : std::string();
}

bool IsString(const ObjectRef& object) {
  const Value* v = BoxedValue(object);
  return v && v->is_string();
}

bool IsNumber(const ObjectRef& object) {
  const Value* v = BoxedValue(object);
  return v && (v->is_number() || v->is_bool());
}

bool ObjectsEqual(const ObjectRef& a, const ObjectRef& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->IsEqual(*b);
}

// ---------------------------------------------------------------------------
// Arrays

bool ArrayObject::IsEqual(const Object& other) const {
  if (this == &other) return true;
  const auto* a = dynamic_cast<const ArrayObject*>(&other);
  if (!a || a->items_.size() != items_.size()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!ObjectsEqual(items_[i], a->items_[i])) return false;
  return true;
}

std::string ArrayObject::Description() const {
  std::string out = "(";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ", ";
    out += items_[i] ? items_[i]->Description() : "nil";
  }
  return out + ")";
}

void ArrayObject::EncodeWithCoder(KeyedArchiver& coder) const {
  coder.EncodeObjectList(items_, "NS.objects");
}

bool ArrayObject::InitWithCoder(KeyedUnarchiver& coder) {
  return coder.DecodeObjectList("NS.objects", &items_);
}

std::shared_ptr<ArrayObject> AsArray(const ObjectRef& object) {
  return std::dynamic_pointer_cast<ArrayObject>(object);
}

// ---------------------------------------------------------------------------
// Dictionaries

std::ptrdiff_t DictionaryObject::IndexOf(const ObjectRef& key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (ObjectsEqual(entries_[i].first, key)) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

ObjectRef DictionaryObject::Get(const ObjectRef& key) const {
  const std::ptrdiff_t i = IndexOf(key);
  return i < 0 ? nullptr : entries_[static_cast<std::size_t>(i)].second;
}

void DictionaryObject::Set(const ObjectRef& key, ObjectRef value) {
  if (!key) return;
  const std::ptrdiff_t i = IndexOf(key);
  if (i >= 0) {
    entries_[static_cast<std::size_t>(i)].second = std::move(value);
    return;
  }
  // Keys are copied, so a key changed later by its owner cannot move an
  // entry; keys without a copy are kept as they are.
  ObjectRef stored = key->Copy();
  entries_.emplace_back(stored ? stored : key, std::move(value));
}

bool DictionaryObject::Remove(const ObjectRef& key) {
  const std::ptrdiff_t i = IndexOf(key);
  if (i < 0) return false;
  entries_.erase(entries_.begin() + i);
  return true;
}

ObjectRef DictionaryObject::Copy() const {
  auto copy = std::make_shared<DictionaryObject>();
  copy->entries_ = entries_;
  return copy;
}

bool DictionaryObject::IsEqual(const Object& other) const {
  if (this == &other) return true;
  const auto* d = dynamic_cast<const DictionaryObject*>(&other);
  if (!d || d->entries_.size() != entries_.size()) return false;
  for (const Entry& e : entries_)
    if (!ObjectsEqual(d->Get(e.first), e.second)) return false;
  return true;
}

std::string DictionaryObject::Description() const {
  std::string out = "{";
  for (const Entry& e : entries_) {
    out += fmt::format("{} = {}; ", e.first ? e.first->Description() : "nil",
                       e.second ? e.second->Description() : "nil");
  }
  return out + "}";
}

void DictionaryObject::EncodeWithCoder(KeyedArchiver& coder) const {
  std::vector<ObjectRef> keys;
  std::vector<ObjectRef> values;
  keys.reserve(entries_.size());
  values.reserve(entries_.size());
  for (const Entry& e : entries_) {
    keys.push_back(e.first);
    values.push_back(e.second);
  }
  coder.EncodeObjectList(keys, "NS.keys");
  coder.EncodeObjectList(values, "NS.objects");
}

bool DictionaryObject::InitWithCoder(KeyedUnarchiver& coder) {
  std::vector<ObjectRef> keys;
  std::vector<ObjectRef> values;
  if (!coder.DecodeObjectList("NS.keys", &keys) || !coder.DecodeObjectList("NS.objects", &values))
    return false;
  if (keys.size() != values.size()) {
    coder.Fail("dictionary with unequal key and value counts");
    return false;
  }
  entries_.clear();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A null key cannot be looked up; later duplicates replace earlier ones.
    if (keys[i]) Set(keys[i], values[i]);
  }
  return true;
}

std::shared_ptr<DictionaryObject> AsDictionary(const ObjectRef& object) {
  return std::dynamic_pointer_cast<DictionaryObject>(object);
}

void RegisterFoundationClasses(ClassRegistry& registry) {
  registry.Register({"NSObject", "", 0, nullptr});
  registry.Register(
      {"NSArray", "NSObject", 0, [] { return ObjectRef(std::make_shared<ArrayObject>()); }});
  registry.Register(
      {"NSMutableArray", "NSArray", 0, [] { return ObjectRef(std::make_shared<ArrayObject>()); }});
  registry.Register({"NSDictionary", "NSObject", 0,
                     [] { return ObjectRef(std::make_shared<DictionaryObject>()); }});
  registry.Register({"NSMutableDictionary", "NSDictionary", 0,
                     [] { return ObjectRef(std::make_shared<DictionaryObject>()); }});
  registry.Register({"NSNull", "NSObject", 0, [] { return NullObject::Shared(); }});
}

}  // namespace pdx::foundation
