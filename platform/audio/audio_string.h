// The string references of the layer's name and identifier properties
// ('lnam', 'lmak', 'uid ', 'muid'). A read hands the caller one reference,
// which the caller releases; the text is UTF-8 and never changes.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace pdx::audio {

class AudioString {
 public:
  // A new string with one reference.
  static const AudioString* Create(std::string_view text);

  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }

  void Retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int RetainCountForTesting() const { return refs_.load(); }

 private:
  explicit AudioString(std::string_view text) : text_(text) {}
  ~AudioString() = default;
  std::string text_;
  mutable std::atomic<int> refs_{1};
};

using StringRef = const AudioString*;

// Releases `s` when it is not null.
inline void ReleaseString(StringRef s) {
  if (s) s->Release();
}

// Owns one reference.
class ScopedString {
 public:
  ScopedString() = default;
  explicit ScopedString(StringRef s) : s_(s) {}
  ~ScopedString() { ReleaseString(s_); }
  ScopedString(const ScopedString&) = delete;
  ScopedString& operator=(const ScopedString&) = delete;
  StringRef get() const { return s_; }
  StringRef* out() {
    ReleaseString(s_);
    s_ = nullptr;
    return &s_;
  }
  std::string str() const { return s_ ? s_->str() : std::string(); }

 private:
  StringRef s_ = nullptr;
};

inline const AudioString* AudioString::Create(std::string_view text) {
  return new AudioString(text);
}

}  // namespace pdx::audio
