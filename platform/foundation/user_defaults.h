// User defaults: settings looked up by key through three domains, in this
// order: the argument domain (`-Key value` pairs of the command line), the
// application domain (persisted as an XML property list in the
// application's config folder) and the registration domain (fallbacks the
// program registers at start, never persisted). Setters change the
// application domain; Synchronize() saves it. Every call is thread-safe
// (one mutex); not for real-time threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.h"

namespace pdx::foundation {

class UserDefaults {
 public:
  // The standard domain, which names the settings file.
  static constexpr char kStandardDomain[] = "org.pendralux.Pendralux";

  // The process-wide instance: the standard domain in AppConfigFolder(),
  // with the process's command-line arguments. It lives until the process
  // ends and is never destroyed, so the program calls Synchronize() before
  // it quits.
  static UserDefaults& Standard();

  // Settings of `domain` kept in `folder`/`domain`.plist (an empty folder
  // means AppConfigFolder()). The file is read here; a damaged file is
  // logged, read as empty and kept aside as `domain`.plist.damaged before it
  // is first overwritten. `arguments` are command-line arguments without
  // the program name. Throws std::invalid_argument for a domain that is not
  // a plain file name.
  explicit UserDefaults(std::string domain = kStandardDomain, std::filesystem::path folder = {},
                        std::vector<std::string> arguments = {});
  // Saves unsaved changes.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& domain() const { return domain_; }
  const std::filesystem::path& file_path() const { return file_; }

  // Replaces the argument domain.
  void SetArguments(std::span<const std::string> arguments);
  // `-Key value` pairs; arguments that do not start with a single '-' are
  // skipped, and a last key without a value is dropped.
  static Dictionary ParseArguments(std::span<const std::string> arguments);
  // A value starting with (, {, <, " or ' is read as a text property list
  // when it is one; anything else stays the string it is ("YES", "5").
  static Value ParseArgumentValue(std::string_view text);

  // Lookup through the domains; nullopt when no domain has the key.
  std::optional<Value> ObjectForKey(std::string_view key) const;
  bool HasKey(std::string_view key) const;
  // True when the argument domain sets the key, so setting it has no
  // visible effect.
  bool ObjectIsForcedForKey(std::string_view key) const;

  // Typed lookups. Absent keys give nullopt, 0, false or 0.0; HasKey()
  // tells an absent key from a stored 0. Numbers convert as Value's
  // accessors do ("5" gives 5, "YES" gives true).
  std::optional<std::string> StringForKey(std::string_view key) const;  // strings and numbers
  std::int64_t IntegerForKey(std::string_view key) const;
  bool BoolForKey(std::string_view key) const;
  double DoubleForKey(std::string_view key) const;
  std::optional<Array> ArrayForKey(std::string_view key) const;
  std::optional<Dictionary> DictionaryForKey(std::string_view key) const;
  std::optional<Data> DataForKey(std::string_view key) const;

  // Setters of the application domain. SetObject refuses (false, and a log
  // line) a value a property list cannot hold; a null value removes the key.
  bool SetObject(std::string_view key, const Value& value);
  void SetInteger(std::string_view key, std::int64_t value);
  void SetBool(std::string_view key, bool value);
  void SetDouble(std::string_view key, double value);
  void SetString(std::string_view key, std::string_view value);
  void RemoveObject(std::string_view key);

  // Merges `defaults` into the registration domain (later keys win).
  void RegisterDefaults(const Dictionary& defaults);

  // Every key of every domain with the value a lookup gives.
  Dictionary DictionaryRepresentation() const;
  Dictionary ApplicationDomain() const;
  Dictionary ArgumentDomain() const;
  Dictionary RegistrationDomain() const;

  // Writes the application domain when it has unsaved changes (atomically:
  // a temporary file renamed over the old one); otherwise reads the file
  // again if another writer changed it. False when saving failed (logged;
  // the changes stay unsaved).
  bool Synchronize();
  bool HasUnsavedChanges() const;

 private:
  struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };

  const Value* FindLocked(std::string_view key) const;
  FileStamp StampOfFile() const;
  void LoadLocked();
  bool SaveLocked();

  const std::string domain_;
  const std::filesystem::path folder_;
  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  Dictionary arguments_;
  Dictionary application_;
  Dictionary registration_;
  bool dirty_ = false;
  bool keep_damaged_file_ = false;
  FileStamp stamp_;
};

}  // namespace pdx::foundation
