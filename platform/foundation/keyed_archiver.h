// Keyed archives: object graphs written as binary property lists in the
// public keyed-archive layout, so that standard property-list tools read
// them. The top level holds "$archiver", "$version", "$top" (the root keys)
// and "$objects", the object table: entry 0 is "$null"; every archived
// object appears once (identity and cycles are kept) as a dictionary of its
// keys with "$class" referring (by UID) to a class entry
// {"$classname", "$classes"}; boxed numbers, strings and data appear as
// themselves. Scalars that an object writes under its own keys (booleans,
// integers, reals, bytes) stand inline in its dictionary and are distinct
// from number objects, which are referenced by UID.
//
// Decoding treats its input as untrusted: it runs in two passes (the object
// table is checked whole first, then objects are built from "$top" on
// demand), instantiates only classes of the registry, turns an unknown
// class into the null placeholder, and reports a damaged archive as an
// error without a root object.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/object.h"
#include "foundation/value.h"

namespace pdx::foundation {

inline constexpr std::string_view kKeyedArchiverName = "NSKeyedArchiver";
inline constexpr std::int64_t kKeyedArchiveVersion = 100000;
// The root object's key in "$top".
inline constexpr std::string_view kArchiveRootKey = "root";

class KeyedArchiver;
class KeyedUnarchiver;

// Hooks of a writing archiver, in the order it calls them.
class KeyedArchiverDelegate {
 public:
  virtual ~KeyedArchiverDelegate() = default;
  // Before each object is encoded (once per object); returns the object to
  // encode in its place (usually the same one).
  virtual ObjectRef WillEncodeObject(KeyedArchiver& archiver, const ObjectRef& object) {
    (void)archiver;
    return object;
  }
  // Before the archive is closed: the delegate may still write root keys.
  virtual void WillFinish(KeyedArchiver& archiver) { (void)archiver; }
  // After the bytes exist (side files are written here).
  virtual void DidFinish(KeyedArchiver& archiver) { (void)archiver; }
};

class KeyedArchiver {
 public:
  KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

  void SetDelegate(KeyedArchiverDelegate* delegate) { delegate_ = delegate; }
  KeyedArchiverDelegate* delegate() const { return delegate_; }

  // Writers: into the object being encoded, or into "$top" outside any
  // object. A null object is written as a reference to "$null".
  void EncodeObject(const ObjectRef& object, std::string_view key);
  void EncodeBool(bool value, std::string_view key);
  void EncodeInt(std::int32_t value, std::string_view key);
  void EncodeInt64(std::int64_t value, std::string_view key);
  void EncodeFloat(float value, std::string_view key);
  void EncodeDouble(double value, std::string_view key);
  void EncodeBytes(std::span<const std::uint8_t> bytes, std::string_view key);
  // A list of objects as an inline array of references (the lists of
  // arrays and dictionaries).
  void EncodeObjectList(const std::vector<ObjectRef>& objects, std::string_view key);
  void EncodeRootObject(const ObjectRef& object) { EncodeObject(object, kArchiveRootKey); }

  // Closes the archive (the delegate's WillFinish, then DidFinish) and
  // returns its bytes; empty with an error text when the property-list
  // writer refused (text that is not UTF-8). Call once.
  const Data& FinishEncoding();
  const std::string& error() const { return error_; }
  const Data& encoded() const { return encoded_; }

  // The whole archive of one root object.
  static Data ArchivedData(const ObjectRef& root, std::string* error = nullptr);

 private:
  Dictionary& Current();
  std::uint64_t ObjectUid(const ObjectRef& object);
  std::uint64_t ClassUid(std::string_view class_name);

  KeyedArchiverDelegate* delegate_ = nullptr;
  Array objects_;
  Dictionary top_;
  std::vector<Dictionary> stack_;  // keys of the objects being encoded
  std::unordered_map<const Object*, std::uint64_t> uids_;
  std::vector<ObjectRef> keep_alive_;  // every object met, until the archive is done
  std::unordered_map<std::string, std::uint64_t> class_uids_;
  Data encoded_;
  std::string error_;
  bool finished_ = false;
};

class KeyedUnarchiver;
class KeyedUnarchiverDelegate {
 public:
  virtual ~KeyedUnarchiverDelegate() = default;
  // An object whose class the registry does not know; returns the
  // replacement (default: the null placeholder).
  virtual ObjectRef CannotDecodeClass(KeyedUnarchiver& unarchiver, std::string_view class_name);
};

// How a read under a key went.
enum class DecodeStatus { kOk, kMissing, kWrongType };

class KeyedUnarchiver {
 public:
  // Checks the layout and the object table (the first pass). On failure
  // ok() is false and error() says why; every read then yields nothing.
  explicit KeyedUnarchiver(std::span<const std::uint8_t> bytes);
  // An archive already read as a property list (its top dictionary).
  explicit KeyedUnarchiver(const Dictionary& archive);
  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  void SetDelegate(KeyedUnarchiverDelegate* delegate) { delegate_ = delegate; }
  KeyedUnarchiverDelegate* delegate() const { return delegate_; }

  bool ContainsValueForKey(std::string_view key) const;
  // Objects. A missing key or "$null" yields null; a key that holds no
  // object reference fails the archive (use TryDecodeObject to probe).
  // These are owning references: one that leads back to an object still
  // being decoded (an enclosing object) would close an ownership loop that
  // is never freed, so it reads as null with a log line. Back references
  // that the reader does not own (a dictionary's owner node) use
  // DecodeBackReference, which also answers objects under way.
  ObjectRef DecodeObject(std::string_view key);
  ObjectRef DecodeBackReference(std::string_view key);
  DecodeStatus TryDecodeObject(std::string_view key, ObjectRef* out);
  // An inline array of references; a missing key gives an empty list; an
  // entry that is no reference fails the archive and returns false.
  bool DecodeObjectList(std::string_view key, std::vector<ObjectRef>* out);
  // Inline scalars: a missing key yields 0 / false / empty; a key of
  // another kind fails the archive (Try... only reports it). Integers are
  // cut to the reader's width; reals are truncated toward zero.
  bool DecodeBool(std::string_view key);
  std::int32_t DecodeInt(std::string_view key);
  std::int64_t DecodeInt64(std::string_view key);
  float DecodeFloat(std::string_view key);
  double DecodeDouble(std::string_view key);
  Data DecodeBytes(std::string_view key);
  DecodeStatus TryDecodeInt64(std::string_view key, std::int64_t* out);

  // The root object under "root" in "$top": null with an error for a
  // damaged archive (also when a nested object failed the archive).
  ObjectRef DecodeRootObject();
  void FinishDecoding() {}

  // Marks the archive damaged (a decoder met data it cannot accept).
  void Fail(std::string message);
  // How many objects gave themselves up and became the null placeholder,
  // and how many had an unknown class.
  int failed_objects() const { return failed_objects_; }
  int unknown_classes() const { return unknown_classes_; }
  int refused_back_references() const { return refused_back_references_; }

  // The root object of an archive, or null with `error` set.
  static ObjectRef UnarchiveObject(std::span<const std::uint8_t> bytes,
                                   std::string* error = nullptr);

 private:
  void Validate();
  const Value* Lookup(std::string_view key) const;
  ObjectRef ObjectForUid(std::uint64_t uid, bool owning = true);
  DecodeStatus TryDecode(std::string_view key, ObjectRef* out, bool owning);

  Value archive_;
  const Array* objects_ = nullptr;
  const Dictionary* top_ = nullptr;
  std::vector<const Dictionary*> stack_;  // keys of the objects being decoded
  std::vector<ObjectRef> decoded_;        // by UID; filled on demand
  std::vector<std::uint8_t> state_;       // 0 not yet, 1 decoding, 2 done
  KeyedUnarchiverDelegate* delegate_ = nullptr;
  std::string error_;
  int failed_objects_ = 0;
  int unknown_classes_ = 0;
  int refused_back_references_ = 0;
  int depth_ = 0;
};

}  // namespace pdx::foundation
