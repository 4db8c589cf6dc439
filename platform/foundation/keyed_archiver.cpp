#include "foundation/keyed_archiver.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "base/system_log.h"
#include "foundation/property_list.h"

namespace pdx::foundation {
namespace {

constexpr std::string_view kNullMarker = "$null";
// Objects nest at most this deep while decoding (a chain of objects in a
// damaged archive must not exhaust the stack); model trees are far shallower.
constexpr int kMaxObjectDepth = 256;

std::int64_t SaturatingTruncate(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

KeyedArchiver::KeyedArchiver() {
  objects_.push_back(Value(std::string(kNullMarker)));
}

Dictionary& KeyedArchiver::Current() {
  return stack_.empty() ? top_ : stack_.back();
}

std::uint64_t KeyedArchiver::ClassUid(std::string_view class_name) {
  auto it = class_uids_.find(std::string(class_name));
  if (it != class_uids_.end()) return it->second;
  Array chain;
  for (std::string& name : ClassRegistry::Shared().Chain(class_name))
    chain.emplace_back(std::move(name));
  const std::uint64_t uid = objects_.size();
  objects_.push_back(Dictionary{{"$classname", Value(std::string(class_name))},
                                {"$classes", Value(std::move(chain))}});
  class_uids_.emplace(std::string(class_name), uid);
  return uid;
}

std::uint64_t KeyedArchiver::ObjectUid(const ObjectRef& original) {
  if (!original) return 0;
  if (auto it = uids_.find(original.get()); it != uids_.end()) return it->second;
  ObjectRef object = original;
  if (delegate_) {
    object = delegate_->WillEncodeObject(*this, original);
    if (!object) {
      keep_alive_.push_back(original);
      uids_.emplace(original.get(), 0);
      return 0;
    }
    if (object != original) {
      keep_alive_.push_back(object);
      if (auto it = uids_.find(object.get()); it != uids_.end()) {
        uids_.emplace(original.get(), it->second);
        return it->second;
      }
    }
  }
  const std::uint64_t uid = objects_.size();
  // Every encoded object stays alive until the archive is done, so that no
  // later temporary can take its address and be mistaken for it.
  keep_alive_.push_back(original);
  uids_.emplace(original.get(), uid);
  if (object != original) uids_.emplace(object.get(), uid);
  objects_.emplace_back();
  if (const Value* boxed = BoxedValue(object)) {
    objects_[uid] = *boxed;
    return uid;
  }
  stack_.emplace_back();
  object->EncodeWithCoder(*this);
  Dictionary keys = std::move(stack_.back());
  stack_.pop_back();
  keys["$class"] = Uid{ClassUid(object->ClassName())};
  objects_[uid] = Value(std::move(keys));
  return uid;
}

void KeyedArchiver::EncodeObject(const ObjectRef& object, std::string_view key) {
  const std::uint64_t uid = ObjectUid(object);  // may grow stack_: look up Current() after
  Current()[std::string(key)] = Uid{uid};
}

void KeyedArchiver::EncodeObjectList(const std::vector<ObjectRef>& objects, std::string_view key) {
  Array uids;
  uids.reserve(objects.size());
  for (const ObjectRef& o : objects) uids.emplace_back(Uid{ObjectUid(o)});
  Current()[std::string(key)] = Value(std::move(uids));
}

void KeyedArchiver::EncodeBool(bool value, std::string_view key) {
  Current()[std::string(key)] = Value(value);
}
void KeyedArchiver::EncodeInt(std::int32_t value, std::string_view key) {
  Current()[std::string(key)] = Value(static_cast<std::int64_t>(value));
}
void KeyedArchiver::EncodeInt64(std::int64_t value, std::string_view key) {
  Current()[std::string(key)] = Value(value);
}
void KeyedArchiver::EncodeFloat(float value, std::string_view key) {
  Current()[std::string(key)] = Value(static_cast<double>(value));
}
void KeyedArchiver::EncodeDouble(double value, std::string_view key) {
  Current()[std::string(key)] = Value(value);
}
void KeyedArchiver::EncodeBytes(std::span<const std::uint8_t> bytes, std::string_view key) {
  Current()[std::string(key)] = Value(Data(bytes.begin(), bytes.end()));
}

const Data& KeyedArchiver::FinishEncoding() {
  if (finished_) return encoded_;
  if (delegate_) delegate_->WillFinish(*this);
  finished_ = true;
  Dictionary archive{{"$archiver", Value(std::string(kKeyedArchiverName))},
                     {"$version", Value(kKeyedArchiveVersion)},
                     {"$top", Value(std::move(top_))},
                     {"$objects", Value(std::move(objects_))}};
  auto written = WritePropertyListBinary(Value(std::move(archive)));
  if (written.ok()) {
    encoded_ = std::move(written.value());
  } else {
    error_ = written.error();
    base::SystemLogF("Keyed archive not written: {}", error_);
  }
  if (delegate_) delegate_->DidFinish(*this);
  return encoded_;
}

Data KeyedArchiver::ArchivedData(const ObjectRef& root, std::string* error) {
  KeyedArchiver archiver;
  archiver.EncodeRootObject(root);
  Data bytes = archiver.FinishEncoding();
  if (error) *error = archiver.error();
  return bytes;
}

// ---------------------------------------------------------------------------
// Reading

ObjectRef KeyedUnarchiverDelegate::CannotDecodeClass(KeyedUnarchiver& unarchiver,
                                                     std::string_view class_name) {
  (void)unarchiver;
  (void)class_name;
  return NullObject::Shared();
}

KeyedUnarchiver::KeyedUnarchiver(std::span<const std::uint8_t> bytes) {
  auto read = ReadPropertyList(bytes);
  if (!read.ok()) {
    error_ = "not a property list: " + read.error();
    return;
  }
  archive_ = std::move(read.value());
  Validate();
}

KeyedUnarchiver::KeyedUnarchiver(const Dictionary& archive) : archive_(Value(archive)) {
  Validate();
}

void KeyedUnarchiver::Validate() {
  if (!archive_.is_dictionary()) return Fail("the archive is not a dictionary");
  const Value* archiver = archive_.find("$archiver");
  if (!archiver || !archiver->is_string() || archiver->as_string() != kKeyedArchiverName)
    return Fail("not a keyed archive (\"$archiver\" missing or unknown)");
  const Value* version = archive_.find("$version");
  if (!version || !version->is_integer()) return Fail("\"$version\" missing");
  const Value* top = archive_.find("$top");
  const Value* objects = archive_.find("$objects");
  if (!top || !top->is_dictionary()) return Fail("\"$top\" missing");
  if (!objects || !objects->is_array() || objects->size() == 0)
    return Fail("\"$objects\" missing or empty");
  top_ = &top->as_dictionary();
  objects_ = &objects->as_array();
  const Array& table = *objects_;
  const std::uint64_t n = table.size();
  if (!table[0].is_string() || table[0].as_string() != kNullMarker)
    return Fail("object 0 is not \"$null\"");

  // Every reference must stay inside the table, and every object's class
  // must be a class entry, before anything is built.
  auto check_refs = [&](const Dictionary& keys, std::uint64_t where) {
    for (const auto& [key, value] : keys) {
      if (value.is_uid() && value.as_uid().value >= n)
        return Fail(fmt::format("object {} key \"{}\" refers outside the table", where, key)),
               false;
      if (value.is_array()) {
        for (const Value& element : value.as_array()) {
          if (element.is_uid() && element.as_uid().value >= n)
            return Fail(fmt::format("object {} key \"{}\" refers outside the table", where, key)),
                   false;
        }
      }
    }
    return true;
  };
  if (!check_refs(*top_, 0)) return;
  for (std::uint64_t i = 1; i < n; ++i) {
    const Value& entry = table[i];
    if (!entry.is_dictionary()) continue;
    const Dictionary& keys = entry.as_dictionary();
    if (const Value* cls = entry.find("$class")) {
      if (!cls->is_uid() || cls->as_uid().value >= n)
        return Fail(fmt::format("object {} has no valid class reference", i));
      const Value& class_entry = table[cls->as_uid().value];
      const Value* name = class_entry.find("$classname");
      if (!name || !name->is_string())
        return Fail(fmt::format("object {} refers to a class entry without a name", i));
    }
    if (!check_refs(keys, i)) return;
  }
  decoded_.assign(n, nullptr);
  state_.assign(n, 0);
}

void KeyedUnarchiver::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

const Value* KeyedUnarchiver::Lookup(std::string_view key) const {
  if (!ok()) return nullptr;
  const Dictionary* keys = stack_.empty() ? top_ : stack_.back();
  if (!keys) return nullptr;
  auto it = keys->find(key);
  return it == keys->end() ? nullptr : &it->second;
}

bool KeyedUnarchiver::ContainsValueForKey(std::string_view key) const {
  return Lookup(key) != nullptr;
}

ObjectRef KeyedUnarchiver::ObjectForUid(std::uint64_t uid, bool owning) {
  if (!ok() || uid == 0 || uid >= decoded_.size()) return nullptr;
  if (state_[uid] == 1 && owning) {
    ++refused_back_references_;
    base::SystemLogF(
        "Keyed archive: a reference back to object {}, which encloses it, reads as null (an "
        "ownership loop)",
        uid);
    return nullptr;
  }
  if (state_[uid] != 0) return decoded_[uid];  // done, or a back reference to an object under way
  const Value& entry = (*objects_)[uid];
  switch (entry.type()) {
    case Value::Type::kString:
    case Value::Type::kInteger:
    case Value::Type::kReal:
    case Value::Type::kBool:
    case Value::Type::kData:
      state_[uid] = 2;
      return decoded_[uid] = std::make_shared<ValueObject>(entry);
    case Value::Type::kDictionary:
      break;
    default:
      Fail(fmt::format("object {} is not an object", uid));
      return nullptr;
  }
  const Value* cls = entry.find("$class");
  if (!cls) {
    Fail(fmt::format("object {} has no class", uid));
    return nullptr;
  }
  const std::string& class_name = (*objects_)[cls->as_uid().value].find("$classname")->as_string();
  const ClassInfo* info = ClassRegistry::Shared().Find(class_name);
  if (!info || !info->make_blank) {
    ++unknown_classes_;
    base::SystemLogF("Keyed archive: class \"{}\" is not known; its object reads as null",
                     class_name);
    state_[uid] = 2;
    ObjectRef replacement =
        delegate_ ? delegate_->CannotDecodeClass(*this, class_name) : NullObject::Shared();
    return decoded_[uid] = replacement ? replacement : NullObject::Shared();
  }
  if (depth_ >= kMaxObjectDepth) {
    Fail("objects nest too deeply");
    return nullptr;
  }
  ObjectRef blank = info->make_blank();
  decoded_[uid] = blank;
  state_[uid] = 1;
  ++depth_;
  stack_.push_back(&entry.as_dictionary());
  const bool accepted = blank->InitWithCoder(*this);
  stack_.pop_back();
  --depth_;
  state_[uid] = 2;
  if (!accepted) {
    ++failed_objects_;
    base::SystemLogF("Keyed archive: object {} of class \"{}\" could not be read; it reads as null",
                     uid, class_name);
    decoded_[uid] = NullObject::Shared();
  }
  return decoded_[uid];
}

DecodeStatus KeyedUnarchiver::TryDecode(std::string_view key, ObjectRef* out, bool owning) {
  *out = nullptr;
  const Value* v = Lookup(key);
  if (!v) return DecodeStatus::kMissing;
  if (!v->is_uid()) return DecodeStatus::kWrongType;
  *out = ObjectForUid(v->as_uid().value, owning);
  return DecodeStatus::kOk;
}

DecodeStatus KeyedUnarchiver::TryDecodeObject(std::string_view key, ObjectRef* out) {
  return TryDecode(key, out, true);
}

ObjectRef KeyedUnarchiver::DecodeBackReference(std::string_view key) {
  ObjectRef out;
  if (TryDecode(key, &out, false) == DecodeStatus::kWrongType)
    Fail(fmt::format("key \"{}\" holds no object reference", key));
  return out;
}

ObjectRef KeyedUnarchiver::DecodeObject(std::string_view key) {
  ObjectRef out;
  if (TryDecodeObject(key, &out) == DecodeStatus::kWrongType)
    Fail(fmt::format("key \"{}\" holds no object reference", key));
  return out;
}

bool KeyedUnarchiver::DecodeObjectList(std::string_view key, std::vector<ObjectRef>* out) {
  out->clear();
  const Value* v = Lookup(key);
  if (!v) return ok();
  if (!v->is_array()) {
    Fail(fmt::format("key \"{}\" holds no list", key));
    return false;
  }
  // Keep the list: decoding nested objects does not move the archive's values.
  const Array& list = v->as_array();
  out->reserve(list.size());
  for (const Value& element : list) {
    if (!element.is_uid()) {
      Fail(fmt::format("list \"{}\" holds a value that is no object reference", key));
      return false;
    }
    out->push_back(ObjectForUid(element.as_uid().value));
    if (!ok()) return false;
  }
  return true;
}

DecodeStatus KeyedUnarchiver::TryDecodeInt64(std::string_view key, std::int64_t* out) {
  *out = 0;
  const Value* v = Lookup(key);
  if (!v) return DecodeStatus::kMissing;
  if (v->is_integer()) {
    *out = v->as_integer().bits;
  } else if (v->is_real()) {
    *out = SaturatingTruncate(v->as_real());
  } else if (v->is_bool()) {
    *out = v->as_bool() ? 1 : 0;
  } else {
    return DecodeStatus::kWrongType;
  }
  return DecodeStatus::kOk;
}

std::int64_t KeyedUnarchiver::DecodeInt64(std::string_view key) {
  std::int64_t value = 0;
  if (TryDecodeInt64(key, &value) == DecodeStatus::kWrongType)
    Fail(fmt::format("key \"{}\" holds no integer", key));
  return value;
}

std::int32_t KeyedUnarchiver::DecodeInt(std::string_view key) {
  // A wider stored value keeps its low 32 bits, as a 32-bit read of it does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(DecodeInt64(key)));
}

bool KeyedUnarchiver::DecodeBool(std::string_view key) {
  const Value* v = Lookup(key);
  if (!v) return false;
  if (v->is_bool() || v->is_number()) return v->as_bool();
  Fail(fmt::format("key \"{}\" holds no boolean", key));
  return false;
}

double KeyedUnarchiver::DecodeDouble(std::string_view key) {
  const Value* v = Lookup(key);
  if (!v) return 0;
  if (v->is_number() || v->is_bool()) return v->as_real();
  Fail(fmt::format("key \"{}\" holds no number", key));
  return 0;
}

float KeyedUnarchiver::DecodeFloat(std::string_view key) {
  // A stored value beyond a float's range reads as the largest float of its
  // sign instead of leaving the conversion undefined.
  const double d = DecodeDouble(key);
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) return std::numeric_limits<float>::max();
  if (d < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

Data KeyedUnarchiver::DecodeBytes(std::string_view key) {
  const Value* v = Lookup(key);
  if (!v) return {};
  if (v->is_data()) return v->as_data();
  Fail(fmt::format("key \"{}\" holds no bytes", key));
  return {};
}

ObjectRef KeyedUnarchiver::DecodeRootObject() {
  if (!ok()) return nullptr;
  const Value* root = Lookup(kArchiveRootKey);
  if (!root || !root->is_uid()) {
    Fail("the archive has no root object");
    return nullptr;
  }
  ObjectRef object = ObjectForUid(root->as_uid().value);
  return ok() ? object : nullptr;
}

ObjectRef KeyedUnarchiver::UnarchiveObject(std::span<const std::uint8_t> bytes,
                                           std::string* error) {
  KeyedUnarchiver unarchiver(bytes);
  ObjectRef root = unarchiver.DecodeRootObject();
  if (error) *error = unarchiver.error();
  return root;
}

}  // namespace pdx::foundation
