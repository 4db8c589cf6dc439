#include "foundation/user_defaults.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/system_log.h"
#include "foundation/property_list.h"
#include "foundation/property_list_internal.h"
#include "foundation/xdg_paths.h"

namespace pdx::foundation {
namespace {

namespace fs = std::filesystem;

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.front() != '.' &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program itself
  return args;
}

}  // namespace

UserDefaults& UserDefaults::Standard() {
  // Never destroyed: other static objects may still read settings at exit.
  static UserDefaults* const instance =
      new UserDefaults(kStandardDomain, AppConfigFolder(), ProcessArguments());
  return *instance;
}

UserDefaults::UserDefaults(std::string domain, fs::path folder, std::vector<std::string> arguments)
    : domain_(std::move(domain)),
      folder_(folder.empty() ? AppConfigFolder() : std::move(folder)),
      file_(folder_ / (domain_ + ".plist")) {
  if (!IsPlainFileName(domain_)) {
    throw std::invalid_argument("user defaults domain \"" + domain_ + "\" is not a file name");
  }
  arguments_ = ParseArguments(arguments);
  std::lock_guard lock(mutex_);
  LoadLocked();
}

UserDefaults::~UserDefaults() {
  std::lock_guard lock(mutex_);
  if (dirty_) SaveLocked();
}

Value UserDefaults::ParseArgumentValue(std::string_view text) {
  const std::string_view t = plist_internal::TrimBlanks(text);
  if (!t.empty() && (t[0] == '(' || t[0] == '{' || t[0] == '<' || t[0] == '"' || t[0] == '\'')) {
    auto parsed = ReadOpenStepPropertyList(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
    if (parsed) return std::move(parsed).value();
  }
  return Value(text);
}

Dictionary UserDefaults::ParseArguments(std::span<const std::string> arguments) {
  Dictionary out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') continue;
    if (i + 1 == arguments.size()) break;
    out.insert_or_assign(a.substr(1), ParseArgumentValue(arguments[i + 1]));
    ++i;
  }
  return out;
}

void UserDefaults::SetArguments(std::span<const std::string> arguments) {
  Dictionary parsed = ParseArguments(arguments);
  std::lock_guard lock(mutex_);
  arguments_ = std::move(parsed);
}

const Value* UserDefaults::FindLocked(std::string_view key) const {
  for (const Dictionary* domain : {&arguments_, &application_, &registration_}) {
    const auto it = domain->find(key);
    if (it != domain->end()) return &it->second;
  }
  return nullptr;
}

std::optional<Value> UserDefaults::ObjectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  return v == nullptr ? std::nullopt : std::optional<Value>(*v);
}

bool UserDefaults::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return FindLocked(key) != nullptr;
}

bool UserDefaults::ObjectIsForcedForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return arguments_.find(key) != arguments_.end();
}

std::optional<std::string> UserDefaults::StringForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  if (v == nullptr) return std::nullopt;
  switch (v->type()) {
    case Value::Type::kString:
      return v->as_string();
    case Value::Type::kBool:
      return std::string(v->as_bool() ? "1" : "0");
    case Value::Type::kInteger:
      return plist_internal::FormatInteger(v->as_integer());
    case Value::Type::kReal:
      return plist_internal::FormatReal(v->as_real());
    default:
      return std::nullopt;
  }
}

std::int64_t UserDefaults::IntegerForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  return v == nullptr ? 0 : v->as_int();
}

bool UserDefaults::BoolForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  return v != nullptr && v->as_bool();
}

double UserDefaults::DoubleForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  return v == nullptr ? 0.0 : v->as_real();
}

std::optional<Array> UserDefaults::ArrayForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  if (v == nullptr || !v->is_array()) return std::nullopt;
  return v->as_array();
}

std::optional<Dictionary> UserDefaults::DictionaryForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  if (v == nullptr || !v->is_dictionary()) return std::nullopt;
  return v->as_dictionary();
}

std::optional<Data> UserDefaults::DataForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const Value* v = FindLocked(key);
  if (v == nullptr || !v->is_data()) return std::nullopt;
  return v->as_data();
}

bool UserDefaults::SetObject(std::string_view key, const Value& value) {
  if (value.is_null()) {
    RemoveObject(key);
    return true;
  }
  // Refuse now what could never be saved, rather than fail every save later.
  if (auto check = WritePropertyListXml(value); !check) {
    base::SystemLogF("User defaults: not setting \"{}\": {}", key, check.error());
    return false;
  }
  std::lock_guard lock(mutex_);
  const auto it = application_.find(key);
  if (it != application_.end()) {
    if (it->second == value && it->second.type() == value.type()) return true;
    it->second = value;
  } else {
    application_.emplace(std::string(key), value);
  }
  dirty_ = true;
  return true;
}

void UserDefaults::SetInteger(std::string_view key, std::int64_t value) {
  SetObject(key, Value(value));
}
void UserDefaults::SetBool(std::string_view key, bool value) {
  SetObject(key, Value(value));
}
void UserDefaults::SetDouble(std::string_view key, double value) {
  SetObject(key, Value(value));
}
void UserDefaults::SetString(std::string_view key, std::string_view value) {
  SetObject(key, Value(value));
}

void UserDefaults::RemoveObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  const auto it = application_.find(key);
  if (it == application_.end()) return;
  application_.erase(it);
  dirty_ = true;
}

void UserDefaults::RegisterDefaults(const Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : defaults) registration_.insert_or_assign(key, value);
}

Dictionary UserDefaults::DictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  Dictionary out = registration_;
  for (const auto& [key, value] : application_) out.insert_or_assign(key, value);
  for (const auto& [key, value] : arguments_) out.insert_or_assign(key, value);
  return out;
}

Dictionary UserDefaults::ApplicationDomain() const {
  std::lock_guard lock(mutex_);
  return application_;
}

Dictionary UserDefaults::ArgumentDomain() const {
  std::lock_guard lock(mutex_);
  return arguments_;
}

Dictionary UserDefaults::RegistrationDomain() const {
  std::lock_guard lock(mutex_);
  return registration_;
}

bool UserDefaults::HasUnsavedChanges() const {
  std::lock_guard lock(mutex_);
  return dirty_;
}

bool UserDefaults::Synchronize() {
  std::lock_guard lock(mutex_);
  if (dirty_) return SaveLocked();
  if (StampOfFile() != stamp_) LoadLocked();
  return true;
}

UserDefaults::FileStamp UserDefaults::StampOfFile() const {
  FileStamp s;
  std::error_code ec;
  s.time = fs::last_write_time(file_, ec);
  if (ec) return FileStamp{};
  s.size = fs::file_size(file_, ec);
  if (ec) return FileStamp{};
  s.exists = true;
  return s;
}

void UserDefaults::LoadLocked() {
  stamp_ = StampOfFile();
  keep_damaged_file_ = false;
  if (!stamp_.exists) {
    application_.clear();
    return;
  }
  auto read = ReadPropertyListFile(file_);
  if (read && read->is_dictionary()) {
    application_ = read->as_dictionary();
    return;
  }
  base::SystemLogF("User defaults: {}; starting without the saved settings",
                   read ? file_.string() + ": not a dictionary" : read.error());
  application_.clear();
  keep_damaged_file_ = true;
}

bool UserDefaults::SaveLocked() {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    base::SystemLogF("User defaults: cannot create {}: {}", folder_.string(), ec.message());
    return false;
  }
  if (keep_damaged_file_) {
    fs::path aside = file_;
    aside += ".damaged";
    fs::rename(file_, aside, ec);
    if (!ec) base::SystemLogF("User defaults: the damaged file is kept as {}", aside.string());
    keep_damaged_file_ = false;
  }
  const auto written = WritePropertyListFile(file_, Value(application_));
  if (!written) {
    base::SystemLogF("User defaults: cannot save: {}", written.error());
    return false;
  }
  dirty_ = false;
  stamp_ = StampOfFile();
  return true;
}

}  // namespace pdx::foundation
