#include "Models/archive_context.h"

#include <fmt/format.h>

namespace pdx::models {

using foundation::DecodeStatus;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using foundation::ObjectRef;

namespace {

// The stored 64-bit bits of a typed read: the number object's value, or on
// the fallback path the key's plain integer cut to 32 bits. Missing: 0.
std::int64_t ReadTyped(KeyedUnarchiver& coder, std::string_view key, bool* fallback) {
  *fallback = false;
  ObjectRef object;
  const DecodeStatus status = coder.TryDecodeObject(key, &object);
  if (status == DecodeStatus::kMissing) return 0;
  if (status == DecodeStatus::kOk) {
    if (const foundation::Value* v = foundation::BoxedValue(object);
        v && (v->is_number() || v->is_bool()))
      return v->is_real() ? static_cast<std::int64_t>(v->as_int()) : v->as_integer().bits;
  }
  // A plain integer (older archives) or an object that is no number: read
  // the key again as a 32-bit integer; when that fails too, the archive does.
  *fallback = true;
  std::int64_t value = 0;
  if (coder.TryDecodeInt64(key, &value) != DecodeStatus::kOk) {
    coder.Fail(fmt::format("key \"{}\" holds no number", key));
    return 0;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

void encodeUnsignedChar(KeyedArchiver& coder, unsigned value, std::string_view key) {
  coder.EncodeObject(foundation::MakeNumber(value & 0xFFu), key);
}
void encodeUnsignedInt(KeyedArchiver& coder, std::uint32_t value, std::string_view key) {
  coder.EncodeObject(foundation::MakeNumber(value), key);
}
void encodeLong(KeyedArchiver& coder, std::int32_t value, std::string_view key) {
  coder.EncodeObject(foundation::MakeNumber(value), key);
}
void encodeUnsignedLong(KeyedArchiver& coder, std::uint32_t value, std::string_view key) {
  coder.EncodeObject(foundation::MakeNumber(value), key);
}

std::uint8_t decodeUnsignedChar(KeyedUnarchiver& coder, std::string_view key) {
  bool fallback = false;
  return static_cast<std::uint8_t>(ReadTyped(coder, key, &fallback) & 0xFF);
}
std::uint32_t decodeUnsignedInt(KeyedUnarchiver& coder, std::string_view key) {
  bool fallback = false;
  return static_cast<std::uint32_t>(ReadTyped(coder, key, &fallback));
}
std::int32_t decodeLong(KeyedUnarchiver& coder, std::string_view key) {
  bool fallback = false;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadTyped(coder, key, &fallback)));
}
std::uint32_t decodeUnsignedLong(KeyedUnarchiver& coder, std::string_view key) {
  bool fallback = false;
  return static_cast<std::uint32_t>(ReadTyped(coder, key, &fallback));
}

// ---------------------------------------------------------------------------
// Reading context

HvUnarchiverDelegate::HvUnarchiverDelegate(HvDocument* document, std::int32_t type)
    : document_(document), delegateType_(type) {}

HvUnarchiverDelegate::HvUnarchiverDelegate(KeyedUnarchiver& coder, HvDocument* document,
                                           std::int32_t type)
    : HvUnarchiverDelegate(document, type) {
  ObjectRef stored;
  if (coder.TryDecodeObject(kClassVersionsKey, &stored) != DecodeStatus::kOk) return;
  auto versions = foundation::AsDictionary(stored);
  if (!versions) return;
  for (const auto& [k, v] : versions->entries()) {
    const foundation::Value* n = foundation::BoxedValue(v);
    if (foundation::IsString(k) && n && n->is_number())
      classVersions_[foundation::StringValue(k)] = static_cast<std::int32_t>(n->as_int());
  }
}

std::unique_ptr<HvUnarchiverDelegate> HvUnarchiverDelegate::performanceSetUnarchiverDelegate(
    KeyedUnarchiver& coder, HvDocument* document, std::map<std::string, foundation::Data> files) {
  auto d =
      std::make_unique<HvUnarchiverDelegate>(coder, document, HvArchiveDelegateTypePerformanceSet);
  d->loadDictionary(std::move(files));
  return d;
}

std::optional<foundation::Data> HvUnarchiverDelegate::dataForName(std::string_view name) const {
  if (!fileDataDictionary_) return std::nullopt;
  auto it = fileDataDictionary_->find(fmt::format("{}.{}", name, kSideFileExtension));
  if (it == fileDataDictionary_->end()) return std::nullopt;
  return it->second;
}

std::int32_t HvUnarchiverDelegate::versionForClassName(std::string_view class_name) const {
  auto it = classVersions_.find(std::string(class_name));
  return it == classVersions_.end() ? 0 : it->second;
}

HvUnarchiverDelegate* HvUnarchiverDelegate::Of(const KeyedUnarchiver& coder) {
  return dynamic_cast<HvUnarchiverDelegate*>(coder.delegate());
}

// ---------------------------------------------------------------------------
// Writing context

HvArchiverDelegate::HvArchiverDelegate(HvDocument* document, std::int32_t type)
    : document_(document), delegateType_(type) {
  if (type == HvArchiveDelegateTypePerformanceSet) fileDataDictionary_.emplace();
}

std::unique_ptr<HvArchiverDelegate> HvArchiverDelegate::performanceSetArchiverDelegate(
    HvDocument* document, std::shared_ptr<HvDirectoryWrapper> wrapper) {
  auto d = std::make_unique<HvArchiverDelegate>(document, HvArchiveDelegateTypePerformanceSet);
  d->setOutputWrapper(std::move(wrapper));
  return d;
}

void HvArchiverDelegate::addData(foundation::Data data, std::string_view name) {
  if (!fileDataDictionary_) return;  // concert and pasteboard archives keep no side files
  (*fileDataDictionary_)[fmt::format("{}.{}", name, kSideFileExtension)] = std::move(data);
}

ObjectRef HvArchiverDelegate::WillEncodeObject(KeyedArchiver&, const ObjectRef& object) {
  // Every class with a non-zero version is recorded, so that each reader
  // can tell the format its objects were written in.
  if (object) {
    if (const int version = object->ClassVersion(); version != 0)
      classVersions_[std::string(object->ClassName())] = version;
  }
  return object;
}

void HvArchiverDelegate::WillFinish(KeyedArchiver& archiver) {
  auto versions = std::make_shared<foundation::DictionaryObject>();
  for (const auto& [name, version] : classVersions_)
    versions->Set(name, foundation::MakeNumber(version));
  archiver.EncodeObject(versions, kClassVersionsKey);
}

void HvArchiverDelegate::DidFinish(KeyedArchiver&) {
  if (delegateType_ != HvArchiveDelegateTypePerformanceSet || !fileWrapper_ || !fileDataDictionary_)
    return;
  for (const auto& [name, data] : *fileDataDictionary_) fileWrapper_->regularFiles[name] = data;
}

HvArchiverDelegate* HvArchiverDelegate::Of(const KeyedArchiver& coder) {
  return dynamic_cast<HvArchiverDelegate*>(coder.delegate());
}

}  // namespace pdx::models
